#include "platform/failure/failure.h"

namespace platform {
namespace {

// The system's or the client's own words after the front's, where they tell more than the kind:
// which certificate check failed, say. Omitted when there are none.
std::string WithSystemWords(std::string text, const std::string& words) {
    return words.empty() ? text : text + " (" + words + ")";
}

// The words of a download kind that are the same whatever the system says. The system's own text
// for these (libcurl's "Failed to connect to ... after 0 ms", WinINet's "The attempt to connect to
// the server failed") would make the same failure read differently on each system.
std::string DownloadReason(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::kConnectionRefused: return "connection refused";
    case FailureKind::kNoSuchHost: return "no such host";
    case FailureKind::kConnectionReset: return "the connection was reset";
    case FailureKind::kTimedOut: return failure.words.empty() ? "timed out" : failure.words;
    case FailureKind::kCertificateNotTrusted:
        return WithSystemWords("the server's certificate is not trusted", failure.words);
    case FailureKind::kCertificatesUnreadable:
        return WithSystemWords("the trusted certificates could not be read", failure.words);
    default: return failure.words;
    }
}

// The words of a stored package's or a fetched descriptor's kinds.
std::string PackageText(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::kNoDescriptorFile: return "no .jad file";
    case FailureKind::kSeveralDescriptorFiles: return "more than one .jad file: " + failure.words;
    case FailureKind::kNamesNoModule: return failure.subject + ": not a valid OTA file, it names no module (RIM-COD-URL)";
    case FailureKind::kLoaderFileDiffers: return failure.subject + ": does not name exactly the descriptor's modules";
    case FailureKind::kCannotStore: return "Cannot store \"" + failure.subject + "\": " + failure.words;
    // The window shows this line under the address it names already, so there without one.
    case FailureKind::kNotAnOtaFile: return (failure.subject.empty() ? "" : failure.subject + ": ") + "This is not a valid OTA file";
    case FailureKind::kReceivedInstead: return failure.subject + ": " + failure.words;
    default: return failure.words;
    }
}

// The words of the package server's kinds: each says what to change on the command line.
std::string ServeText(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::kPortInUse: return "port " + failure.subject + " is in use; choose another with --port";
    case FailureKind::kNotAnIPv4AddressOfThisMachine:
        return failure.subject + " is not an IPv4 address of this machine; choose one with --bind or leave it out";
    case FailureKind::kNotAnAddressOfThisMachine:
        return failure.subject + " is not an address of this machine; choose one with --bind or leave it out";
    case FailureKind::kCannotServe: return "cannot serve on " + failure.subject + ": " + failure.words;
    default: return failure.words;
    }
}

}  // namespace

std::string Failure::Text() const {
    switch (kind) {
    case FailureKind::kCannotWrite: return "Cannot write " + subject + ": " + words;
    case FailureKind::kCannotCreateFolder: return "Cannot create the folder " + subject + ": " + words;
    case FailureKind::kCannotCreateTemporaryFolder: return "Cannot create a temporary folder in " + subject + ": " + words;
    case FailureKind::kMissing: return subject + ": missing";
    case FailureKind::kDenied: return subject + ": unreadable (permission denied)";
    case FailureKind::kNotRegular: return subject + ": not a regular file";
    case FailureKind::kUnreadable: return subject + ": unreadable (" + words + ")";
    case FailureKind::kFileTooLarge: return subject + ": " + (words.empty() ? "too large" : words);
    case FailureKind::kNotAsDescribed: return subject + ": " + words;
    case FailureKind::kCannotStart: return "Cannot start " + subject + ": " + words;
    case FailureKind::kCannotFinishPublish: return "Cannot finish the publish in " + subject + ": " + words;
    case FailureKind::kNotAFolder: return subject + " is not a folder";
    case FailureKind::kHoldsNoPackage: return subject + " holds no stored package";
    case FailureKind::kNoDescriptorFile:
    case FailureKind::kSeveralDescriptorFiles:
    case FailureKind::kNamesNoModule:
    case FailureKind::kLoaderFileDiffers:
    case FailureKind::kCannotStore:
    case FailureKind::kNotAnOtaFile:
    case FailureKind::kReceivedInstead: return PackageText(*this);
    case FailureKind::kPortInUse:
    case FailureKind::kNotAnIPv4AddressOfThisMachine:
    case FailureKind::kNotAnAddressOfThisMachine:
    case FailureKind::kCannotServe: return ServeText(*this);
    case FailureKind::kConnectionRefused:
    case FailureKind::kNoSuchHost:
    case FailureKind::kConnectionReset:
    case FailureKind::kTimedOut:
    case FailureKind::kCertificateNotTrusted:
    case FailureKind::kCertificatesUnreadable:
    case FailureKind::kTooLarge:
    case FailureKind::kHttpStatus:
    case FailureKind::kDownload: return "Could not download " + subject + ": " + DownloadReason(*this);
    case FailureKind::kNotACodModule: return subject + ": not a valid COD module: " + words;
    case FailureKind::kOther: break;
    }
    return words;
}

}  // namespace platform
