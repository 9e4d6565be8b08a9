// Where a transfer's body goes as it arrives: memory, or a file written in one piece, with an
// optional check that sees every byte. Used by one transfer's worker only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile;
class BodyCheck;

class OutputSink {
public:
    // Into memory.
    explicit OutputSink(std::shared_ptr<BodyCheck> check);
    // Into `fileName`, through `file` (the worker's, so that its write buffer serves every file).
    OutputSink(AtomicFile& file, std::string fileName, std::shared_ptr<BodyCheck> check);

    // Each returns false with `error` set when the body cannot be kept.
    bool Open(std::string& error);
    bool Write(const char* data, std::size_t size, std::string& error);
    // The whole body has arrived: the check's verdict, then the file flushed to disk and renamed
    // into place.
    bool Keep(std::string& error);
    // Nothing of the body stays on disk.
    void Discard();

    std::string_view Body() const { return body_; }

private:
    AtomicFile* file_ = nullptr;
    std::string fileName_;
    std::shared_ptr<BodyCheck> check_;
    std::string body_;
};

}  // namespace platform
