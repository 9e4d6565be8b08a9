// A module file already on disk checked against what a descriptor says of it, without the network.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failure/result.h"
#include "retrieval/module_check.h"

namespace retrieval {

// Succeeds when the file at `path` is a whole module as `expected` describes it (a COD module's
// first bytes, the descriptor's size and SHA-1 where it gives them, nothing after but whole
// signature records); otherwise the failure says why it is not: kMissing, kDenied, kNotRegular,
// kUnreadable, kFileTooLarge ("more than 64 MiB, too large for a COD module") or kNotAsDescribed
// with the module check's reason. A file is read in pieces as it is checked, and never beyond the
// largest module.
platform::Result<> CheckStoredModule(const ModuleExpectation& expected, const std::string& path);
// The same, with `size` set to the file's length, or -1 when it could not be read.
platform::Result<> CheckStoredModule(const ModuleExpectation& expected, const std::string& path, std::int64_t& size);

}  // namespace retrieval
