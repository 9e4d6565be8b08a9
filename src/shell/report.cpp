/*
 * Refuses every report: Open sets the error text and returns false, IsOpen stays false, and Write
 * discards its entry.
 */
#include "shell/report.h"

namespace shell {

struct Report::File {};

Report::Report() = default;
Report::~Report() = default;

bool Report::Open(const std::string&, std::string& error) {
    error = "--report is not available yet";
    return false;
}

bool Report::IsOpen() const { return false; }

void Report::Write(const ReportEntry&) {}

}  // namespace shell
