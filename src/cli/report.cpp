#include "cli/report.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/files/output_file.h"
#include "retrieval/shown_address.h"

namespace shell {

struct Report::File {
    std::mutex mutex;
    platform::OutputFile file;
    // Set by the first write that failed (a full disk): the run goes on, and the report stops
    // there rather than go on past a torn line.
    std::string writeError;
};

Report::Report() : file_(std::make_unique<File>()) {}
Report::~Report() = default;

platform::Result<> Report::Open(const std::string& path) {
    const std::lock_guard<std::mutex> lock(file_->mutex);
    file_->writeError.clear();
    return file_->file.Create(path);
}

bool Report::IsOpen() const {
    const std::lock_guard<std::mutex> lock(file_->mutex);
    return file_->file.IsOpen();
}

void Report::Write(const ReportEntry& entry) {
    // In the order a reader expects: where from, what, where to, then the outcome. A report is
    // kept and passed around, so the address never carries its password into it.
    const nlohmann::ordered_json object = {
        {"address", retrieval::ShownAddress(entry.address)},
        {"name", entry.name},
        {"folder", entry.folder},
        {"status", entry.status},
        {"files", entry.files},
        {"bytes", entry.bytes},
        {"seconds", entry.seconds},
        {"reason", entry.reason},
    };
    // Names and reasons are bytes from a descriptor or the file system: what is not UTF-8 becomes
    // U+FFFD instead of ending the run with an exception.
    const std::string line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const std::lock_guard<std::mutex> lock(file_->mutex);
    if (!file_->file.IsOpen() || !file_->writeError.empty()) return;
    if (const platform::Result<> appended = file_->file.Append(line); !appended)
        file_->writeError = appended.failure().Text();
}

std::string Report::WriteError() const {
    const std::lock_guard<std::mutex> lock(file_->mutex);
    return file_->writeError;
}

}  // namespace shell
