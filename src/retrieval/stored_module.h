// A module file already on disk checked against what a descriptor says of it, without the network.
#pragma once

#include <string>

#include "retrieval/module_check.h"

namespace retrieval {

// "" when the file at `path` is a whole module as `expected` describes it (a COD module's first
// bytes, the descriptor's size and SHA-1 where it gives them, nothing after but whole signature
// records); otherwise why it is not ("missing", or the module check's reason).
std::string CheckStoredModule(const ModuleExpectation& expected, const std::string& path);

}  // namespace retrieval
