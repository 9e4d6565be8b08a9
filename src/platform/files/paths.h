// How the parts of platform::files take paths apart: the program's paths are bytes with "/"
// between folders, and on Windows "\" as well.
#pragma once

#include <string>

namespace platform::detail {

// The folder part of `path`, up to and including its last separator; empty when there is none.
std::string FolderOf(const std::string& path);

// `path` with a "/" at the end unless it already ends with a separator.
std::string WithSeparator(std::string path);

}  // namespace platform::detail
