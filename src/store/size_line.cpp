/*
 * Turns byte counts into the size texts people read, both starting from the same kilobyte
 * rounding.
 */
#include "store/size_line.h"

#include <cstdio>

#include "platform/files/shown_path.h"
#include "retrieval/module_names.h"

namespace retrieval {

std::string SizeLine(std::int64_t bytes, const std::string& fileName) {
    return std::to_string(RoundedKilobytes(bytes)) + " KB " + platform::ShownPath(fileName);
}

std::string ShownSize(std::int64_t bytes) {
    const std::int64_t kilobytes = RoundedKilobytes(bytes);
    if (kilobytes < 1000) return std::to_string(kilobytes) + " KB";
    char text[32];
    // Divides the exact bytes, not the rounded kilobytes: 1,024,000 bytes give 0.977, printed as
    // "1.0 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace retrieval
