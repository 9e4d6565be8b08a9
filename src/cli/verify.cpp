#include "cli/verify.h"

#include <chrono>

#include "cli/report.h"
#include "platform/failure/failure.h"
#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/files/shown_path.h"
#include "platform/text/decode.h"
#include "store/package_verdict.h"

namespace shell {
namespace {

using retrieval::PackageContent;

// The application folders `folder` stands for: itself when it holds a descriptor; otherwise each
// folder directly below it that holds a package's files, in name order; otherwise itself when it
// holds a module or a .alx without a descriptor. Hidden folders (the program's staging folders
// among them) are passed over. Empty when it holds no package at all.
std::vector<std::string> PackagesIn(const std::string& folder) {
    const PackageContent own = retrieval::ContentOf(folder);
    if (own == PackageContent::kDescriptor) return {folder};
    const std::string base = platform::detail::WithSeparator(folder);
    std::vector<std::string> packages;
    for (const std::string& name : platform::FolderNames(base)) {
        if (name.front() == '.' || !platform::DirectoryExists(base + name)) continue;
        if (retrieval::ContentOf(base + name) != PackageContent::kNothing) packages.push_back(base + name);
    }
    if (packages.empty() && own == PackageContent::kFilesWithoutDescriptor) packages.push_back(folder);
    return packages;
}

// Every package of every folder given; false, with a message on `err` for each folder that is
// unusable, when one is. All of them are looked at before anything is checked.
bool FindPackages(const std::vector<std::string>& folders, std::vector<std::string>& packages, std::FILE* err) {
    bool usable = true;
    for (const std::string& folder : folders) {
        if (!platform::DirectoryExists(folder)) {
            // A mistyped name is told apart from a file given for a folder.
            const platform::Failure failure{platform::PathExists(folder) ? platform::FailureKind::kNotAFolder
                                                                         : platform::FailureKind::kNoSuchFolder,
                                            platform::ShownPath(folder), {}};
            std::fprintf(err, "ota-downloader: --verify: %s\n", platform::ShownText(failure.Text()).c_str());
            usable = false;
            continue;
        }
        const std::vector<std::string> found = PackagesIn(folder);
        if (found.empty()) {
            std::fprintf(err, "ota-downloader: --verify: %s holds no package (no .jad file in it or in a folder below it)\n",
                         platform::ShownText(platform::ShownPath(folder)).c_str());
            usable = false;
        }
        packages.insert(packages.end(), found.begin(), found.end());
    }
    return usable;
}

std::string Joined(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
    return text;
}

// Checks one package, prints its line and reports it; true when it passed.
bool VerifyPackage(const std::string& folder, Report& report, std::FILE* out) {
    const auto start = std::chrono::steady_clock::now();
    const retrieval::PackageVerdict verdict = retrieval::CheckPackage(folder);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::string reason = Joined(verdict.reasons);
    const std::string shown = platform::ShownPath(folder);
    // Folder names and reasons quote names found on disk: their control characters are written out.
    std::fprintf(out, "%s: %s\n", platform::ShownText(shown).c_str(),
                 verdict.Ok() ? "OK" : platform::ShownText(reason).c_str());
    std::fflush(out);
    report.Write({"", verdict.name, shown, verdict.Ok() ? "ok" : "failed", verdict.files, verdict.bytes,
                  took.count(), reason, {}, {}});
    return verdict.Ok();
}

}  // namespace

int RunVerify(const std::vector<std::string>& folders, const std::string& reportPath, std::FILE* out, std::FILE* err) {
    std::vector<std::string> packages;
    if (!FindPackages(folders, packages, err)) return 2;
    Report report;
    if (const platform::Result<> opened = reportPath.empty() ? platform::Result<>() : report.Open(reportPath); !opened) {
        std::fprintf(err, "ota-downloader: %s\n", platform::ShownText(opened.failure().Text()).c_str());
        return 2;
    }
    bool allPassed = true;
    for (const std::string& package : packages) {
        if (!VerifyPackage(package, report, out)) allPassed = false;
    }
    // A script reading an incomplete report must not take the run for a full success.
    if (const std::string failed = report.WriteError(); !failed.empty()) {
        std::fprintf(err, "ota-downloader: the report is incomplete: %s\n", platform::ShownText(failed).c_str());
        allPassed = false;
    }
    return allPassed ? 0 : 1;
}

}  // namespace shell
