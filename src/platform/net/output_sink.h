// Where a transfer's body goes as it arrives: memory, or a file written in one piece, with an
// optional check that sees every byte. Used by one transfer's worker only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/failure/result.h"

namespace platform {

class AtomicFile;
class BodyCheck;

class OutputSink {
public:
    // Into memory.
    explicit OutputSink(std::shared_ptr<BodyCheck> check);
    // Into `fileName`, through `file` (the worker's, so that its write buffer serves every file).
    OutputSink(AtomicFile& file, std::string fileName, std::shared_ptr<BodyCheck> check);

    // Each fails when the body cannot be kept.
    Result<> Open();
    Result<> Write(const char* data, std::size_t size);
    // The whole body has arrived: the check's verdict, then the file renamed into place.
    Result<> Keep();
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
