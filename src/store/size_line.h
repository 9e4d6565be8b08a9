// The line that reports a finished file, in the window's list and in the batch output.
#pragma once

#include <cstdint>
#include <string>

namespace retrieval {

// "<kilobytes> KB <file name>": the size rounded as RoundedKilobytes rounds it, the path as the
// system writes it. A store rule, not a pure one: how a path is shown is the file system's word.
std::string SizeLine(std::int64_t bytes, const std::string& fileName);

// A size as a person reads it: kilobytes as the size lines count them, or megabytes with one
// decimal from a thousand kilobytes up ("160 KB", "1.2 MB").
std::string ShownSize(std::int64_t bytes);

}  // namespace retrieval
