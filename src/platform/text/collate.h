// Orders text the way the user's language orders it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Sorts `items` ascending by the collation of the user's locale (or the one SetSortLocale chose),
// ignoring case and treating digits as plain characters, so "app-10.cod" comes before "app-2.cod".
// Items that compare equal keep their relative order. Each item is read as the window shows it
// (DecodeToUtf16: UTF-8, with bytes that are not UTF-8 read as Windows-1252), so the order follows
// the text the user reads.
void SortText(std::vector<std::string>& items);

// Makes SortText follow the locale named `name` (a BCP 47 tag such as "de-DE") instead of the
// user's; an empty name goes back to the user's locale. On Linux the user's locale is Qt's default
// locale, which the program may also set through Qt.
void SetSortLocale(std::string name);

}  // namespace platform
