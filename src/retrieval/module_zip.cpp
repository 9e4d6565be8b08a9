#include "retrieval/module_zip.h"

#include "platform/text/ascii.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace retrieval {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;

constexpr std::size_t kLocalHeaderRest = 26;    // after the signature
constexpr std::size_t kCentralHeaderRest = 42;  // after the signature
constexpr std::size_t kEndRest = 18;            // after the signature

constexpr std::uint16_t kEncrypted = 1;
constexpr std::uint16_t kSizesAfterData = 8;  // a data descriptor follows the entry's bytes
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

constexpr std::string_view kCodMagic = "\xDE\xC0\xFF\xFF";

// Sibling modules are a handful of files of at most a few hundred KiB each; these bounds keep a
// hostile zip from costing more memory or time than a real one ever could.
constexpr std::size_t kMostEntries = 1000;
constexpr std::uint16_t kLongestName = 255;
constexpr std::uint64_t kMostUnpacked = std::uint64_t{64} << 20;
constexpr std::size_t kUnpackBuffer = 16 * 1024;

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Read16(bytes, at)) | (static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16);
}

// An entry's name as it may be shown: printable ASCII, anything else as "?".
std::string Shown(std::string_view name) {
    std::string shown;
    for (char c : name) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    return shown;
}

// A sibling module is a file beside the others: "name.cod", no folder.
bool IsModuleName(std::string_view name) {
    if (name.find_first_of("/\\") != std::string_view::npos || name.size() <= 4) return false;
    return platform::EqualsNoCase(name.substr(name.size() - 4), ".cod");
}

}  // namespace

struct ModuleZip::Inflater {
    z_stream stream{};
    bool open = false;
    std::array<Bytef, kUnpackBuffer> out{};

    Inflater() { open = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (open) inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

ModuleZip::ModuleZip() = default;
ModuleZip::~ModuleZip() = default;
ModuleZip::ModuleZip(ModuleZip&&) noexcept = default;
ModuleZip& ModuleZip::operator=(ModuleZip&&) noexcept = default;

void ModuleZip::NotWhole(const std::string& detail) {
    if (failure_.empty()) failure_ = "a zip that is not whole: " + detail;
}

void ModuleZip::NotACod(const std::string& detail) {
    if (failure_.empty()) failure_ = "a zip holding " + Shown(entry_.name) + ", " + detail;
}

void ModuleZip::Collect(std::size_t bytes, Stage next) {
    pending_.clear();
    wanted_ = bytes;
    stage_ = next;
    stageStart_ = offset_;
}

void ModuleZip::Feed(const std::uint8_t* data, std::size_t n) {
    while (n > 0 && failure_.empty()) {
        std::size_t used = 0;
        if (stage_ == Stage::kDone) {
            return NotWhole("bytes follow its end record");
        } else if (stage_ == Stage::kData) {
            used = FeedData(data, n);  // counts its bytes in the offset itself
        } else {
            used = std::min(n, wanted_ - pending_.size());
            pending_.append(reinterpret_cast<const char*>(data), used);
            offset_ += used;
        }
        data += used;
        n -= used;
        // A stage that wants nothing more (an empty name, extra field or comment) is taken at
        // once, without waiting for another byte.
        while (failure_.empty() && stage_ != Stage::kData && stage_ != Stage::kDone && pending_.size() == wanted_) Step();
    }
}

void ModuleZip::Step() {
    switch (stage_) {
    case Stage::kSignature: return TakeSignature();
    case Stage::kLocalHeader: return TakeLocalHeader();
    case Stage::kLocalName: return TakeLocalName();
    case Stage::kLocalExtra: return StartData();
    case Stage::kDescriptorStart:
        if (Read32(pending_, 0) == kDescriptorSignature) return Collect(12, Stage::kDescriptorRest);
        // The signature is optional: these four bytes were the CRC-32 already.
        wanted_ = 12;
        stage_ = Stage::kDescriptorRest;
        return;
    case Stage::kDescriptorRest: return TakeDescriptor(0);
    case Stage::kCentralHeader: return TakeCentralHeader();
    case Stage::kCentralTail: return TakeCentralTail();
    case Stage::kEnd: return TakeEnd();
    case Stage::kEndComment: stage_ = Stage::kDone; return;
    case Stage::kData:
    case Stage::kDone: return;
    }
}

void ModuleZip::TakeSignature() {
    const std::uint32_t signature = Read32(pending_, 0);
    // Local entries come first, then the directory: none after it has begun.
    if (signature == kLocalSignature && centralSeen_ == 0) {
        if (entries_.size() == kMostEntries) return NotWhole("more than 1000 entries");
        entry_ = Entry{};
        entry_.offset = stageStart_;
        return Collect(kLocalHeaderRest, Stage::kLocalHeader);
    }
    if (signature == kCentralSignature) {
        if (centralSeen_ == 0) centralStart_ = stageStart_;
        if (centralSeen_ == entries_.size()) return NotWhole("its central directory lists more entries than it holds");
        return Collect(kCentralHeaderRest, Stage::kCentralHeader);
    }
    if (signature == kEndSignature) {
        if (centralSeen_ == 0) return NotWhole("its central directory is missing");
        return Collect(kEndRest, Stage::kEnd);
    }
    NotWhole("no entry or directory record at byte " + std::to_string(stageStart_));
}

// A local header and a central directory record give an entry's fields in the same order, from
// its flags to the length of its extra field; `at` is where the flags stand in `bytes`.
void ModuleZip::ReadEntryFields(const std::string& bytes, std::size_t at, Entry& entry) {
    entry.flags = Read16(bytes, at);
    entry.method = Read16(bytes, at + 2);
    entry.crc = Read32(bytes, at + 8);  // after the modification time and date
    entry.packedSize = Read32(bytes, at + 12);
    entry.size = Read32(bytes, at + 16);
    entry.nameLength = Read16(bytes, at + 20);
    entry.extraLength = Read16(bytes, at + 22);
}

void ModuleZip::TakeLocalHeader() {
    ReadEntryFields(pending_, 2, entry_);
    if (entry_.nameLength == 0 || entry_.nameLength > kLongestName)
        return NotWhole("an entry's name is empty or longer than 255 bytes");
    Collect(entry_.nameLength, Stage::kLocalName);
}

void ModuleZip::TakeLocalName() {
    entry_.name = pending_;
    if (!IsModuleName(entry_.name)) return NotACod("which is not a COD module");
    if ((entry_.flags & kEncrypted) != 0) return NotACod("which is encrypted");
    if (entry_.method != kStored && entry_.method != kDeflated)
        return NotACod("packed in a way other than stored or deflated (method " + std::to_string(entry_.method) + ")");
    // Without its length up front a stored entry has no end that could be found while reading.
    if (entry_.method == kStored && (entry_.flags & kSizesAfterData) != 0)
        return NotWhole(Shown(entry_.name) + " is stored without its length");
    if (entry_.packedSize == 0xFFFFFFFF || entry_.size == 0xFFFFFFFF)
        return NotWhole(Shown(entry_.name) + " has 64-bit sizes, far beyond any module");
    Collect(entry_.extraLength, Stage::kLocalExtra);
}

void ModuleZip::StartData() {
    crc_ = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
    packedSeen_ = 0;
    sizeSeen_ = 0;
    start_.clear();
    inflater_.reset();
    if (entry_.method == kDeflated) {
        inflater_ = std::make_unique<Inflater>();
        if (!inflater_->open) return NotACod("which could not be unpacked (out of memory)");
    }
    stage_ = Stage::kData;
    const bool lengthKnown = (entry_.flags & kSizesAfterData) == 0;
    if (lengthKnown && entry_.packedSize == 0) {
        if (entry_.method == kDeflated) return NotWhole(Shown(entry_.name) + " is deflated into no bytes at all");
        EndData();
    }
}

// Takes the entry's packed bytes among the `n` given; returns how many were its own, which count in
// the offset before the entry ends, so that what follows knows where it begins.
std::size_t ModuleZip::FeedData(const std::uint8_t* data, std::size_t n) {
    const bool lengthKnown = (entry_.flags & kSizesAfterData) == 0;
    std::size_t mine = n;
    if (lengthKnown) mine = static_cast<std::size_t>(std::min<std::uint64_t>(n, entry_.packedSize - packedSeen_));
    if (entry_.method == kStored) return FeedStored(data, mine);
    return FeedDeflated(data, n, mine);
}

// A stored entry's bytes are its content as they are.
std::size_t ModuleZip::FeedStored(const std::uint8_t* data, std::size_t mine) {
    TakeContent(data, mine);
    packedSeen_ += mine;
    offset_ += mine;
    if (packedSeen_ == entry_.packedSize) EndData();
    return mine;
}

// A deflated entry's bytes go through the inflater, which says where the entry ends when its
// length is not given up front. When the entry fails, all `n` bytes count as taken: nothing after
// them is read.
std::size_t ModuleZip::FeedDeflated(const std::uint8_t* data, std::size_t n, std::size_t mine) {
    const bool lengthKnown = (entry_.flags & kSizesAfterData) == 0;
    z_stream& stream = inflater_->stream;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(mine);
    int result = Z_OK;
    while (failure_.empty() && result != Z_STREAM_END && (stream.avail_in > 0 || stream.avail_out == 0)) {
        stream.next_out = inflater_->out.data();
        stream.avail_out = static_cast<uInt>(inflater_->out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            NotACod("whose packed bytes are damaged");
            return n;
        }
        TakeContent(inflater_->out.data(), inflater_->out.size() - stream.avail_out);
        if (result == Z_BUF_ERROR) break;  // nothing more can be done with the bytes there are
    }
    const std::size_t used = mine - stream.avail_in;
    packedSeen_ += used;
    offset_ += used;
    if (!failure_.empty()) return n;
    if (result == Z_STREAM_END) {
        if (lengthKnown && packedSeen_ != entry_.packedSize) {
            NotWhole(Shown(entry_.name) + " ends before the length its header gives");
            return n;
        }
        EndData();
    } else if (lengthKnown && packedSeen_ == entry_.packedSize) {
        NotWhole(Shown(entry_.name) + " is cut short");
    }
    return used;
}

void ModuleZip::TakeContent(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    sizeSeen_ += n;
    unpackedTotal_ += n;
    if (unpackedTotal_ > kMostUnpacked) return NotACod("which unpacks to more than 64 MiB");
    if (start_.size() < kCodMagic.size())
        start_.append(reinterpret_cast<const char*>(data), std::min(n, kCodMagic.size() - start_.size()));
    crc_ = static_cast<std::uint32_t>(crc32(crc_, data, static_cast<uInt>(n)));
}

void ModuleZip::EndData() {
    inflater_.reset();
    if ((entry_.flags & kSizesAfterData) != 0) return Collect(4, Stage::kDescriptorStart);
    EndEntry();
}

// A data descriptor: the CRC-32 and both sizes, which the local header left as zeros.
void ModuleZip::TakeDescriptor(std::size_t at) {
    entry_.crc = Read32(pending_, at);
    entry_.packedSize = Read32(pending_, at + 4);
    entry_.size = Read32(pending_, at + 8);
    EndEntry();
}

void ModuleZip::EndEntry() {
    if (entry_.packedSize != packedSeen_ || entry_.size != sizeSeen_)
        return NotWhole(Shown(entry_.name) + " is not as long as its header says");
    if (entry_.crc != crc_) return NotACod("whose bytes do not match their CRC-32");
    if (start_ != kCodMagic) return NotACod("whose bytes are not a COD module");
    entries_.push_back(std::move(entry_));
    Collect(4, Stage::kSignature);
}

void ModuleZip::TakeCentralHeader() {
    const Entry& local = entries_[centralSeen_];
    central_ = Entry{};
    ReadEntryFields(pending_, 4, central_);
    centralCommentLength_ = Read16(pending_, 28);
    central_.offset = Read32(pending_, 38);
    if (Read16(pending_, 30) != 0) return NotWhole("it spans several disks");
    if (central_.method != local.method || central_.crc != local.crc || central_.packedSize != local.packedSize ||
        central_.size != local.size || central_.offset != local.offset || central_.nameLength != local.name.size()) {
        return NotWhole("its central directory does not match its entry " + Shown(local.name));
    }
    Collect(std::size_t{central_.nameLength} + central_.extraLength + centralCommentLength_, Stage::kCentralTail);
}

void ModuleZip::TakeCentralTail() {
    const Entry& local = entries_[centralSeen_];
    if (pending_.compare(0, local.name.size(), local.name) != 0)
        return NotWhole("its central directory does not match its entry " + Shown(local.name));
    ++centralSeen_;
    Collect(4, Stage::kSignature);
}

void ModuleZip::TakeEnd() {
    const std::uint64_t endStart = stageStart_ - 4;
    if (centralSeen_ != entries_.size()) return NotWhole("its central directory leaves out entries");
    if (Read16(pending_, 0) != 0 || Read16(pending_, 2) != 0) return NotWhole("it spans several disks");
    if (Read16(pending_, 4) != entries_.size() || Read16(pending_, 6) != entries_.size())
        return NotWhole("its end record counts other entries than it holds");
    if (Read32(pending_, 8) != endStart - centralStart_ || Read32(pending_, 12) != centralStart_)
        return NotWhole("its end record points elsewhere than its central directory");
    Collect(Read16(pending_, 16), Stage::kEndComment);
}

std::string ModuleZip::Finish() {
    if (!failure_.empty()) return failure_;
    if (stage_ == Stage::kDone) return {};
    if (centralSeen_ == 0 && stage_ != Stage::kCentralHeader && stage_ != Stage::kCentralTail)
        return "a zip that is not whole: it ends before its central directory";
    return "a zip that is not whole: it ends before its end record";
}

}  // namespace retrieval
