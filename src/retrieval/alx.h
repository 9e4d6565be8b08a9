// The ".alx" file that lets the desktop application loader install a stored application from its
// folder: the application's identity, taken from the descriptor, and the module files to load.
#pragma once

#include "retrieval/descriptor.h"

#include <string>
#include <vector>

namespace retrieval {

// The .alx text as UTF-8 bytes. `storedModuleNames` are the module file names as stored in the
// folder, in the order the loader should list them. Descriptor bytes that are not valid UTF-8 are
// read as Windows-1252, as the window shows them; descriptor attributes that are absent or empty
// leave their element out.
std::string AlxFileBytes(const Descriptor& d, const std::vector<std::string>& storedModuleNames);

}  // namespace retrieval
