// The packages stored on disk checked without the network: `--verify DIR...`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace shell {

// Checks each application folder (each DIR itself, or each folder below it) and prints one line per
// package to `out`. Returns 0 when every package passed, 1 otherwise, 2 when a DIR is unusable.
int RunVerify(const std::vector<std::string>& folders, const std::string& reportPath, std::FILE* out, std::FILE* err);

}  // namespace shell
