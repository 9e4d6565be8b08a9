#include "store/size_line.h"

#include "platform/files/shown_path.h"
#include "retrieval/module_names.h"

namespace retrieval {

std::string SizeLine(std::int64_t bytes, const std::string& fileName) {
    return std::to_string(RoundedKilobytes(bytes)) + " KB " + platform::ShownPath(fileName);
}

}  // namespace retrieval
