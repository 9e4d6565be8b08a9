// Orders text the way the user's language orders it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Sorts `items` ascending by the collation of the current default locale (the system locale
// unless the program chose another), ignoring case and treating digits as plain characters, so
// "app-10.cod" comes before "app-2.cod". Items that compare equal keep their relative order.
// Each item is read as the window shows it (DecodeText: UTF-8, with bytes that are not UTF-8 read
// as Windows-1252), so the order follows the text the user reads.
void SortText(std::vector<std::string>& items);

}  // namespace platform
