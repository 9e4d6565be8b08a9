// The index a web archive answers queries over its captures with (the Wayback CDX server's API,
// which pywb answers too): the queries this program asks, the JSON answers read, and the choice of
// captures from them. Pure functions of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure/result.h"

namespace retrieval {

// One capture, a row of the index.
struct Capture {
    std::string urlkey;    // the canonical form of the original address the index sorts by
    std::string stamp;     // 14 digits
    std::string original;  // the address as captured
    std::string mimetype;  // as the index gives it ("text/vnd.sun.j2me.app-descriptor", "warc/revisit")
    std::string status;    // "200", "302", "-"
    std::string digest;    // the base-32 SHA-1 of the captured body
    std::int64_t length = -1;  // the record's length as the index gives it; -1 when it gives none
};

// One answer of the index, read.
struct IndexPage {
    std::vector<Capture> rows;
    // The key that asks for the next page (showResumeKey), or "" on the last page.
    std::string resumeKey;
};

// The most rows this program asks for in one page of the index.
inline constexpr int kIndexPageRows = 5000;
// The largest answer of the index read.
inline constexpr std::size_t kLargestIndexPage = 16 * 1024 * 1024;

// Reads an answer to output=json: "[]" when nothing matched, else a header row of field names (in
// any order; fields it lacks stay empty) followed by rows of strings, then with showResumeKey an
// empty row and a row holding the resume key; or, as a pywb collection answers, one object of
// the fields per line (url, mime and status standing for original, mimetype and statuscode), with
// no resume key. Fails, with the reason in its words, on anything else.
platform::Result<IndexPage> ReadIndexPage(std::string_view json);

// An index at an address that ends in "/cdx/search/cdx" is asked as the Wayback CDX server is; any
// other, as a pywb collection is: its field names, its filters ("=status:200", "~url:<pattern>"),
// and no fl or paging, which it offers only for a compressed index.

// The query for every capture of exactly `original` with status 200, at `index` (IndexAddress):
// url, matchType=exact, output=json, fl=urlkey,timestamp,original,mimetype,statuscode,digest,length,
// filter=statuscode:200. The original address is percent-encoded as a query value.
std::string ModuleCapturesQuery(std::string_view index, std::string_view original);

// The query for one page of the descriptors captured under `addressPrefix` (a host, "apps.example.com",
// or a host and a path, "apps.example.com/ota/"; with or without a scheme): matchType=host for a
// host alone, prefix otherwise, status 200, an original address ending in ".jad" (any case),
// showResumeKey=true, limit=`pageRows`, and resumeKey=`resumeKey` after the first page.
std::string DescriptorsQuery(std::string_view index, std::string_view addressPrefix, std::string_view resumeKey,
                             int pageRows = kIndexPageRows);

// A SHA-1 given as 40 hex digits (any case) in the form archives give digests: base 32, the RFC 4648
// alphabet, 32 characters. "" when `hex` is not 40 hex digits.
std::string Base32Sha1(std::string_view hex);

// The captures to try for a module whose nearest capture failed its check: rows of status 200,
// nearest to `stamp` first (the earlier of two as near), one per digest, none whose digest is in
// `tried`, at most `most`. Rows whose digest is `expectedDigest` (when not "") come first.
std::vector<Capture> CapturesToTry(std::vector<Capture> rows, std::string_view stamp,
                                   const std::set<std::string>& tried, std::string_view expectedDigest,
                                   std::size_t most);

// Whether a row is a descriptor's capture: status 200 and an original address whose path ends in
// ".jad" (any case). Pages, images, redirects and anything else are not.
bool IsDescriptorCapture(const Capture& row);

// The descriptors --find stores out of the index's rows: the descriptor captures only; of each
// descriptor address (urlkey) its newest capture, and of captures with the same digest only the
// first so chosen (the same descriptor at two addresses is stored once). With `allVersions`, every
// distinct digest instead, each at its newest capture. In the order of the urlkeys, then oldest first.
std::vector<Capture> DescriptorsToStore(const std::vector<Capture>& rows, bool allVersions);

// The folder a version is stored in under --all-versions: the application's stored name and its
// MIDlet-Version ("Theme 1.2"), with the capture's stamp added ("Theme 1.2 20110304123456") when
// `shared` (another version of the run has the same name and version). Without a version, the
// name and the stamp.
std::string VersionFolderName(std::string_view storedName, std::string_view version, std::string_view stamp,
                              bool shared);

}  // namespace retrieval
