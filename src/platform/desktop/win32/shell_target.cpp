/*
 * Decodes a launch target into wide characters and gives local paths backslashes.
 */
#include "platform/desktop/win32/shell_target.h"

#include "platform/desktop/system_opener.h"
#include "platform/text/win32/wide.h"

#include <algorithm>

namespace platform::detail {

std::wstring ShellTargetFor(const std::string& target) {
    std::wstring wide = WideFromBytes(target);
    if (IsWebAddress(target)) return wide;
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

}  // namespace platform::detail
