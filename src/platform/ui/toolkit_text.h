// Text as the toolkit keeps it: each backend's control reads UTF-8 its own way, and the front keeps
// the text it hands a control in the form the control gives back.
#pragma once

#include <string>
#include <string_view>

namespace platform::ui::detail {

// `utf8` as the toolkit reads it and gives it back: invalid UTF-8 as U+FFFD.
std::string ToolkitText(std::string_view utf8);

}  // namespace platform::ui::detail
