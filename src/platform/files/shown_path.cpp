/*
 * Rewrites every separator character in its own copy of a path to the one the system shows, and
 * builds failures that carry the path in that form.
 */
#include "platform/files/shown_path.h"

#include "platform/files/file_calls.h"

namespace platform {

std::string ShownPath(std::string path) {
    const std::string_view separators = file_calls::Separators();
    const char shown = file_calls::ShownSeparator();
    for (char& c : path) {
        if (separators.find(c) != std::string_view::npos) c = shown;
    }
    return path;
}

Failure PathFailure(FailureKind kind, const std::string& path, std::string words) {
    return {kind, ShownPath(path), std::move(words)};
}

}  // namespace platform
