/*
 * Cuts and joins paths purely as text, without asking the file system whether anything exists.
 */
#include "platform/files/paths.h"

#include "platform/files/file_calls.h"

namespace platform::detail {

std::string FolderOf(const std::string& path) {
    const auto separator = path.find_last_of(file_calls::Separators());
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// Empty stays empty: a lone "/" would turn the current folder into the root.
std::string WithSeparator(std::string path) {
    if (!path.empty() && file_calls::Separators().find(path.back()) == std::string_view::npos) path += '/';
    return path;
}

}  // namespace platform::detail
