// The words of the store's lines that its callers show, or write themselves beside its own.
#pragma once

#include <chrono>
#include <string>

#include "platform/failure/failure.h"
#include "platform/net/url_grabber.h"

namespace retrieval {

// The name of the file in an application folder that keeps, for modules without a SHA-1, the
// validators (ETag, Last-Modified) the server sent with them.
inline constexpr const char* kValidatorsFileName = ".ota-validators";

// The line after the one for a descriptor that lacks a name or a module (FailureKind::kNotAnOtaFile) that says what came instead, from the media type the server
// named ("the server sent a web page (text/html)"): a login or "moved" page is the usual cause.
// "" when the server named no type, or the descriptor's own.
std::string ReceivedInsteadLine(const std::string& contentType);

// The line for a failure: the downloader's or the file calls' own words, or a general one when
// they gave none.
std::string FailureLine(const std::string& reason);

// The words for a run that waits for the storage folder `folder`, which another run is storing
// into: "waiting for <folder>, in use by another run".
std::string InUseLine(const std::string& folder);

// The line for an archive's index that could not be read: "the archive's index at <index> could
// not be read: <reason>".
std::string IndexUnreadableLine(const std::string& index, const std::string& reason);

// The note for a capture of a module, at `stamp`, that is not the module the descriptor describes:
// another capture is tried next.
std::string CaptureTurnedDownLine(const std::string& original, const std::string& stamp, const std::string& why);

// The line for a descriptor at `address` whose server could not be reached (no such host, refused,
// timed out) or no longer has it (404, 410): the address of the web archive's newest capture of it,
// for the user to try. Nothing is asked of the archive. "" for any other failure, for an address
// in an archive already, and for a server the public web never reached (this machine, a local
// network).
std::string GoneServerLine(const platform::Failure& failure, const std::string& address);

// Why a transfer waits before it tries again, as a person reads it, from the failure of the try
// before and the wait's cause: "the server is busy (503)", "the web archive is turning new
// connections away", "connection refused".
std::string WaitReason(const platform::Failure& failure, platform::UrlGrabber::RetryCause cause);
// The batch's words for such a wait: "waiting 5 s: the server is busy (503)".
std::string BatchWaitLine(const platform::Failure& failure, std::chrono::milliseconds wait,
                          platform::UrlGrabber::RetryCause cause);
// The window's, short enough to be seen whole: "Server busy: trying again in 30 s".
std::string WindowWaitLine(const platform::Failure& failure, std::chrono::milliseconds wait,
                           platform::UrlGrabber::RetryCause cause);

// `line` with every mention of the staging folder replaced by the final folder.
std::string NameFinalPaths(std::string line, const std::string& staging, const std::string& final);

}  // namespace retrieval
