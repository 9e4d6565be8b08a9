// How a launch target becomes the string the Windows shell opens.
#pragma once

#include <string>

namespace platform::detail {

// Web addresses ("http://", "https://", in any case) are passed as they are written; anything else
// is a local path, with "/" turned into the "\" that Explorer expects. The bytes are read as the
// window reads them, so a folder named from descriptor bytes is the folder that was written.
// Empty when there is nothing to open.
std::wstring ShellTargetFor(const std::string& target);

}  // namespace platform::detail
