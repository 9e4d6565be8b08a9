#include "platform/net/output_sink.h"

#include "platform/files/atomic_file.h"
#include "platform/net/url_grabber.h"

namespace platform {

OutputSink::OutputSink(std::shared_ptr<BodyCheck> check) : check_(std::move(check)) {}

OutputSink::OutputSink(AtomicFile& file, std::string fileName, std::shared_ptr<BodyCheck> check)
    : file_(&file), fileName_(std::move(fileName)), check_(std::move(check)) {}

bool OutputSink::Open(std::string& error) { return file_ == nullptr || file_->Open(fileName_, error); }

bool OutputSink::Write(const char* data, std::size_t size, std::string& error) {
    if (file_ == nullptr) {
        body_.append(data, size);
    } else if (!file_->Write(data, size, error)) {
        return false;
    }
    if (check_) check_->Feed(data, size);
    return true;
}

bool OutputSink::Keep(std::string& error) {
    if (check_) {
        error = check_->Finish();
        if (!error.empty()) return false;
    }
    return file_ == nullptr || file_->Commit(error);
}

void OutputSink::Discard() {
    if (file_ != nullptr) file_->Discard();
}

}  // namespace platform
