// The stand-in archive's index (the CDX server API's queries and JSON answers), apart from its
// replay; see web_archive.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/http_server.h"

namespace testsupport {

// One capture as the index lists it, every field as text.
struct IndexRow {
    std::string urlkey, timestamp, original, mimetype, statuscode, digest, length;
};

// The answer to the query `query` (what follows "?", still encoded) over `rows` (in any order),
// giving at most `mostRows` rows however many the query asks for. A malformed query gets 400 with
// the reason. With `pywb`, as a pywb collection answers: its field names (url, mime, status), its
// filters ("[!][=|~]field:expression": contained, equal, or a pattern matched from the start), no
// resume keys, and output=json as one JSON object per line.
Reply AnswerIndexQuery(std::vector<IndexRow> rows, const std::string& query, std::size_t mostRows, bool pywb = false);

}  // namespace testsupport
