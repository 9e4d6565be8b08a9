/*
 * Wraps the shared decoder so that Qt code gets a QString.
 */
#include "platform/text/qt/decode_qt.h"

#include "platform/text/decode.h"

namespace platform {

QString DecodeText(std::string_view bytes) { return QString::fromStdU16String(DecodeToUtf16(bytes)); }

}  // namespace platform
