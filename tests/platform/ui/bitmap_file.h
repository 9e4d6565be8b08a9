// Writes a one-colour BMP file, for the tests that show an image from a file rather than from
// the program's resources.
#pragma once

#include "platform/ui/color.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace uitest {

// A `width` x `height` 24-bit BMP of `colour` at `path`; returns the path as UTF-8, as the
// controls take it.
inline std::string WriteBmp(const std::filesystem::path& path, int width, int height, platform::ui::Rgb colour) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int size = 54 + rowBytes * height;
    const auto le32 = [](int value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    };
    std::string file = "BM" + le32(size) + le32(0) + le32(54);                             // file header
    file += le32(40) + le32(width) + le32(height) + std::string{1, 0, 24, 0} + le32(0) +  // info header
            le32(rowBytes * height) + le32(0) + le32(0) + le32(0) + le32(0);
    std::string row;
    for (int x = 0; x < width; ++x)
        row += std::string{static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r)};
    row.resize(static_cast<std::size_t>(rowBytes), '\0');
    for (int y = 0; y < height; ++y) file += row;
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace uitest
