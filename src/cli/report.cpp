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
    // In the order a reader expects: where from (and through which archive, at which captures), what,
    // where to, then the outcome. A report is kept and passed around, so no address carries its
    // password into it.
    nlohmann::ordered_json object;
    object["address"] = retrieval::ShownAddress(entry.address);
    if (!entry.source.empty()) object["source"] = retrieval::ShownAddress(entry.source);
    for (const auto& [file, stamp] : entry.captures) {
        if (!stamp.empty()) object["captures"][file] = stamp;
    }
    object["name"] = entry.name;
    object["folder"] = entry.folder;
    object["status"] = entry.status;
    object["files"] = entry.files;
    object["bytes"] = entry.bytes;
    object["seconds"] = entry.seconds;
    object["reason"] = entry.reason;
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
