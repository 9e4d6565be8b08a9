/*
 * Sends a transfer's bytes to memory or through an AtomicFile, and to the check if there is one;
 * Open precedes the writes, then Keep commits the file or Discard drops it.
 */
#include "platform/net/output_sink.h"

#include "platform/files/atomic_file.h"
#include "platform/net/url_grabber.h"

namespace platform {

OutputSink::OutputSink(std::shared_ptr<BodyCheck> check) : check_(std::move(check)) {}

OutputSink::OutputSink(AtomicFile& file, std::string fileName, std::shared_ptr<BodyCheck> check)
    : file_(&file), fileName_(std::move(fileName)), check_(std::move(check)) {}

Result<> OutputSink::Open() {
    if (file_ == nullptr) return {};
    return file_->Open(fileName_);
}

Result<> OutputSink::Write(const char* data, std::size_t size) {
    if (file_ == nullptr) {
        body_.append(data, size);
    } else {
        OTA_TRY(file_->Write(data, size));
    }
    if (check_) check_->Feed(data, size);
    return {};
}

Result<> OutputSink::Keep() {
    // The check's verdict comes before Commit, so a body it refuses is never renamed into place.
    if (check_) OTA_TRY(check_->Finish());
    if (file_ == nullptr) return {};
    return file_->Commit();
}

void OutputSink::Discard() {
    if (file_ != nullptr) file_->Discard();
}

}  // namespace platform
