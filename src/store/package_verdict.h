// A package stored on disk checked without the network: the application folder's descriptor, every
// module it lists, and the loader file that names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace retrieval {

struct PackageVerdict {
    // Why the package is not whole, each naming its file ("app.cod: missing"); none when it is.
    std::vector<std::string> reasons;
    std::string name;        // the application's name as its files are named; "" without a descriptor
    int files = 0;           // the package's files found: the descriptor, modules and the .alx
    std::int64_t bytes = 0;  // their sizes added up
    bool Ok() const { return reasons.empty(); }
};

// What a folder holds of a stored package, the program's own hidden files aside.
enum class PackageContent {
    kNothing,
    kFilesWithoutDescriptor,  // a module or a .alx, but no .jad
    kDescriptor,
};
PackageContent ContentOf(const std::string& folder);

// Checks the application folder `folder`: its one .jad file is read, every module the descriptor
// lists must be there under its stored name and pass the module check (a COD module, the size and
// SHA-1 the descriptor gives), and the .alx must be the one the descriptor and those modules make.
// Files the package does not name are left out of the verdict.
PackageVerdict CheckPackage(const std::string& folder);

}  // namespace retrieval
