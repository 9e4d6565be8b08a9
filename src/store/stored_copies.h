// What a run can take from the package already stored in its application folder instead of
// fetching it again: modules whose stored copy still verifies against the new descriptor, and
// modules without a SHA-1 whose server says they have not changed since they were stored.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/net/url_grabber.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_names.h"

namespace retrieval {

// The validators a server sent with each module that has no SHA-1, by stored name.
using ValidatorMap = std::map<std::string, platform::Validators>;

// The largest validators file that is read or written: a line for each module without a SHA-1
// takes some 100 bytes, so even a package of thousands fits.
inline constexpr std::size_t kLargestValidatorsFile = std::size_t{1} << 20;

// The validators file's content, and back. Entries whose values could not be written on one line
// are left out, as are those that would make the file larger than kLargestValidatorsFile; lines
// that do not read are ignored.
std::string ValidatorsFileBytes(const ValidatorMap& validators);
ValidatorMap ReadValidators(std::string_view bytes);

// Where one module of a run comes from.
enum class ModuleOrigin {
    kNetwork,            // fetched
    kStored,             // the stored copy verifies by its SHA-1: taken from disk
    kStoredIfUnchanged,  // no SHA-1, the stored copy has the right size: asked for with the stored
                         // validators, and taken from disk when the server answers 304
};

struct StoredCopies {
    bool descriptorUnchanged = false;  // the stored descriptor file equals the new one
    bool loaderUnchanged = false;      // and so does the stored .alx
    std::vector<ModuleOrigin> origins;  // one per module, in the descriptor's order
    ValidatorMap validators;            // as stored
};

// Looks at the application folder `finalFolder` (ending with "/") for the package that `record`
// describes, whose modules are stored as `modules` and listed as `entries`, and whose files are
// named `fileNames` (the descriptor first, the .alx last).
StoredCopies FindStoredCopies(const Descriptor& record, const std::vector<std::string>& entries,
                              const std::vector<ModuleSource>& modules, const std::vector<std::string>& fileNames,
                              const std::string& finalFolder);

}  // namespace retrieval
