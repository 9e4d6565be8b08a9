// A descriptor's address as a person or a report may see it.
#pragma once

#include <string>
#include <string_view>

namespace retrieval {

// `address` as written, with the password of the user part the downloader would send written as
// "***" ("http://alice:***@host/a.jad"); the user name stays, so that one can tell which login was
// used. An address whose scheme is never requested loses its user part whole. The password is
// found by the downloader's own reading of the address, so what is hidden is exactly what would be
// sent. The address itself, password and all, still goes to the downloader.
std::string ShownAddress(std::string_view address);

}  // namespace retrieval
