// The words of the store's lines that its callers show, or write themselves beside its own.
#pragma once

#include <string>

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

// `line` with every mention of the staging folder replaced by the final folder.
std::string NameFinalPaths(std::string line, const std::string& staging, const std::string& final);

}  // namespace retrieval
