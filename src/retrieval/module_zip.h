// The check of a module that is a zip of sibling COD modules, as its bytes arrive and without
// keeping them. A zip passes only whole: its local entries one after another, then a central
// directory that lists the same entries at the same places, then the end record that points at
// that directory, and nothing after it. Every entry must be named *.cod and hold a COD module:
// stored or deflated, its bytes are unpacked, as they arrive, to check the module's first bytes,
// its length and its CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace retrieval {

class ModuleZip {
public:
    ModuleZip();
    ~ModuleZip();
    ModuleZip(ModuleZip&&) noexcept;
    ModuleZip& operator=(ModuleZip&&) noexcept;

    // The bytes of the zip, in pieces of any length, from its first byte.
    void Feed(const std::uint8_t* data, std::size_t n);

    // "" when the zip was whole and every entry a COD module; otherwise why not ("a zip that is not
    // whole: ...", "a zip holding readme.txt, which is not a COD module", ...). Call once, after the
    // last Feed.
    std::string Finish();

private:
    // What one local entry said of itself, checked against the central directory later.
    struct Entry {
        std::uint64_t offset = 0;  // of its local header
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t packedSize = 0;
        std::uint32_t size = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t extraLength = 0;
        std::string name;
    };

    // Where the reading stands: each stage but kData collects a fixed number of bytes first.
    enum class Stage {
        kSignature,
        kLocalHeader,
        kLocalName,
        kLocalExtra,
        kData,
        kDescriptorStart,
        kDescriptorRest,
        kCentralHeader,
        kCentralTail,
        kEnd,
        kEndComment,
        kDone,
    };

    void Step();
    void TakeSignature();
    void TakeLocalHeader();
    void TakeLocalName();
    void StartData();
    std::size_t FeedData(const std::uint8_t* data, std::size_t n);
    std::size_t FeedStored(const std::uint8_t* data, std::size_t mine);
    std::size_t FeedDeflated(const std::uint8_t* data, std::size_t n, std::size_t mine);
    void TakeContent(const std::uint8_t* data, std::size_t n);
    void EndData();
    void TakeDescriptor(std::size_t at);  // the CRC-32 at `at` of the collected bytes
    void EndEntry();
    static void ReadEntryFields(const std::string& bytes, std::size_t at, Entry& entry);
    void TakeCentralHeader();
    void TakeCentralTail();
    void TakeEnd();
    void Collect(std::size_t bytes, Stage next);
    void NotWhole(const std::string& detail);
    void NotACod(const std::string& detail);

    struct Inflater;  // zlib's stream, for a deflated entry
    std::unique_ptr<Inflater> inflater_;

    Stage stage_ = Stage::kSignature;
    std::string pending_;      // the bytes the current stage collects
    std::size_t wanted_ = 4;   // how many it collects
    std::uint64_t offset_ = 0; // of the next byte fed, from the zip's start
    std::uint64_t stageStart_ = 0;  // the offset at which the collected bytes began

    std::vector<Entry> entries_;
    Entry entry_;  // the local entry being read
    std::uint32_t crc_ = 0;
    std::uint64_t packedSeen_ = 0;
    std::uint64_t sizeSeen_ = 0;
    std::uint64_t unpackedTotal_ = 0;
    std::string start_;  // the entry's first unpacked bytes, for the COD module's magic

    std::size_t centralSeen_ = 0;
    std::uint64_t centralStart_ = 0;
    Entry central_;  // the central directory's entry being read
    std::uint16_t centralCommentLength_ = 0;

    std::string failure_;
};

}  // namespace retrieval
