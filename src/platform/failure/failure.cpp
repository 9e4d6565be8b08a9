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

// The words of the kinds about a file or a folder.
std::string FileText(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::kCannotWrite: return "Cannot write " + failure.subject + ": " + failure.words;
    case FailureKind::kCannotCreateFolder: return "Cannot create the folder " + failure.subject + ": " + failure.words;
    case FailureKind::kCannotCreateTemporaryFolder: return "Cannot create a temporary folder in " + failure.subject + ": " + failure.words;
    case FailureKind::kMissing: return failure.subject + ": missing";
    case FailureKind::kDenied: return failure.subject + ": unreadable (permission denied)";
    case FailureKind::kNotRegular: return failure.subject + ": not a regular file";
    case FailureKind::kUnreadable: return failure.subject + ": unreadable (" + failure.words + ")";
    case FailureKind::kFileTooLarge: return failure.subject + ": " + (failure.words.empty() ? "too large" : failure.words);
    case FailureKind::kNotAsDescribed: return failure.subject + ": " + failure.words;
    case FailureKind::kCannotStart: return "Cannot start " + failure.subject + ": " + failure.words;
    case FailureKind::kCannotFinishPublish: return "Cannot finish the publish in " + failure.subject + ": " + failure.words;
    case FailureKind::kNotAFolder: return failure.subject + " is not a folder";
    case FailureKind::kNoSuchFolder: return failure.subject + " does not exist";
    case FailureKind::kHoldsNoPackage: return failure.subject + " holds no stored package";
    default: return failure.words;
    }
}

// The words of a stored package's, a fetched descriptor's or a fetched module's kinds.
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
    case FailureKind::kNotACodModule: return failure.subject + ": not a valid COD module: " + failure.words;
    case FailureKind::kNotInArchive: return failure.subject + ": not in the archive";
    case FailureKind::kNoCaptureFits:
        return failure.subject + ": no capture in the archive is the module the descriptor describes (" + failure.words +
               (failure.words == "1" ? " capture tried)" : " captures tried)");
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
    case FailureKind::kNoDescriptorFile:
    case FailureKind::kSeveralDescriptorFiles:
    case FailureKind::kNamesNoModule:
    case FailureKind::kLoaderFileDiffers:
    case FailureKind::kCannotStore:
    case FailureKind::kNotAnOtaFile:
    case FailureKind::kReceivedInstead:
    case FailureKind::kNotACodModule:
    case FailureKind::kNotInArchive:
    case FailureKind::kNoCaptureFits: return PackageText(*this);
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
    case FailureKind::kOther: return words;
    default: break;
    }
    return FileText(*this);
}

}  // namespace platform
