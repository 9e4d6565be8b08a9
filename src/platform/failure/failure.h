// Why something the program asked of the system did not happen: a file call, a folder, a lock, a
// download. One type for every layer, so that a failure reads the same wherever it is shown and on
// both systems: each backend maps its own codes to a kind, and the words of each kind are written
// once, in Text().
#pragma once

#include <string>

namespace platform {

enum class FailureKind {
    // A file or folder; the subject is its path as the system shows paths (ShownPath).
    kCannotWrite,                   // "Cannot write <path>: <the system's words>"
    kCannotCreateFolder,            // "Cannot create the folder <path>: <the system's words>"
    kCannotCreateTemporaryFolder,   // "Cannot create a temporary folder in <path>: <the system's words>"
    kMissing,                       // "<path>: missing"
    kDenied,                        // "<path>: unreadable (permission denied)"
    kNotRegular,                    // "<path>: not a regular file"
    kUnreadable,                    // "<path>: unreadable (<the system's words>)"
    kFileTooLarge,                  // "<path>: <what the limit stands for>", "too large" when untold
    kNotAsDescribed,                // "<path>: <why it is not the file a descriptor describes>"
    kCannotStart,                   // "Cannot start <program's path>: <the system's words>"
    kCannotFinishPublish,           // "Cannot finish the publish in <staging folder>: <why>"
    kNotAFolder,                    // "<path> is not a folder"
    kNoSuchFolder,                  // "<path> does not exist": a folder asked for, with nothing at its path
    kHoldsNoPackage,                // "<path> holds no stored package"

    // A stored package's folder, checked; the subject is a file's name within it, or none.
    kNoDescriptorFile,              // "no .jad file"
    kSeveralDescriptorFiles,        // "more than one .jad file: <their names, comma-separated>"
    kNamesNoModule,                 // "<name>: not a valid OTA file, it names no module (RIM-COD-URL)"
    kLoaderFileDiffers,             // "<name>: does not name exactly the descriptor's modules"
    // A name a package would store; the subject is the name as decoded.
    kCannotStore,                   // "Cannot store \"<name>\": <why the store refuses it>"

    // A descriptor that arrived; the subject is its address as shown.
    kNotAnOtaFile,                  // "<address>: This is not a valid OTA file", the address left out when none
    kReceivedInstead,               // "<address>: <what the server sent instead, "the server sent a web page (text/html)">"

    // The package server; the subject is the address to bind, as the user gave it.
    kPortInUse,                     // "port <subject> is in use; choose another with --port"
    kNotAnIPv4AddressOfThisMachine, // "<address> is not an IPv4 address of this machine; choose one with --bind or leave it out"
    kNotAnAddressOfThisMachine,     // "<address> is not an address of this machine; choose one with --bind or leave it out"
    kCannotServe,                   // "cannot serve on <address and port, "0.0.0.0 port 8080">: <the system's words>"

    // A download; the subject is its address as the downloader reads it back.
    kConnectionRefused,             // "Could not download <address>: connection refused"
    kNoSuchHost,                    // "... : no such host"
    kConnectionReset,               // "... : the connection was reset"
    kTimedOut,                      // "... : timed out", or the rule's words of what took too long
    kCertificateNotTrusted,         // "... : the server's certificate is not trusted (<the client's words>)"
    kCertificatesUnreadable,        // "... : the trusted certificates could not be read (<the client's words>)"
    kTooLarge,                      // "... : <what the limit stands for>"
    kHttpStatus,                    // "... : <the status line, "404 Not Found">"
    kDownload,                      // "... : <any other reason, the rule's or the client's words>"
    kNotACodModule,                 // "<address>: not a valid COD module: <why>"
    // A module of a package from a web archive; the subject is its original address.
    kNotInArchive,                  // "<address>: not in the archive"
    kNoCaptureFits,                 // "<address>: no capture in the archive is the module the descriptor
                                    // describes (<words: how many> captures tried)"

    // Anything else; the words are the whole text.
    kOther,
};

struct Failure {
    FailureKind kind = FailureKind::kOther;
    std::string subject;  // the address or the path, as shown
    std::string words;    // the system's words, or the detail the kind takes
    // The one text shown for this failure, in the window, on a console and in a report.
    std::string Text() const;
};

}  // namespace platform
