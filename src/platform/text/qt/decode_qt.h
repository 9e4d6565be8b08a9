// The decoding of decode.h as a QString, for the Linux build's Qt code.
#pragma once

#include <QString>

#include <string_view>

namespace platform {

// Decodes `bytes` as DecodeToUtf16 does (UTF-8, with other bytes read as Windows-1252).
QString DecodeText(std::string_view bytes);

}  // namespace platform
