#include "platform/ui/fonts.h"

#include "platform/ui/win32/win32_widget.h"

#include <map>
#include <tuple>

namespace platform::ui {
namespace {

constexpr int kDefaultCharHeight = 11;

std::wstring& ChosenFamily() {
    static std::wstring family;
    return family;
}

int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one face is enough
}

bool HasFamily(const wchar_t* family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &NoteFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// Tahoma ships with every Windows since 2000. Wine ships a compatible face of that name, which a
// Wine that cannot find its own fonts folder does not offer; the program then loads it for itself,
// the regular face only (Debian's bold one has bold advances but regular strokes, so bold text
// would come out letter-spaced; from the regular face Windows emboldens it). Failing both, the
// desktop's message font stands in.
std::wstring FindFamily() {
    if (HasFamily(L"Tahoma")) return L"Tahoma";
    if (AddFontResourceExW(L"Z:\\usr\\share\\wine\\fonts\\tahoma.ttf", FR_PRIVATE, nullptr) > 0 && HasFamily(L"Tahoma"))
        return L"Tahoma";
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return metrics.lfMessageFont.lfFaceName;
    return L"MS Shell Dlg 2";
}

HFONT Create(int deviceCharHeight, bool bold, bool underline) {
    LoadFonts();
    return CreateFontW(-deviceCharHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline ? TRUE : FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, ChosenFamily().c_str());
}

// The font's cell height: ascent plus descent, as Windows lays a line out.
int CellHeightOf(HFONT font) {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

// Fonts live as long as the program: labels share them, and there are only a few sizes.
HFONT Cached(int deviceCharHeight, bool bold, bool underline) {
    static std::map<std::tuple<int, bool, bool>, HFONT> fonts;
    HFONT& font = fonts[{deviceCharHeight, bold, underline}];
    if (font == nullptr) font = Create(deviceCharHeight, bold, underline);
    return font;
}

// The largest character height whose cell fits `deviceCellHeight`. A character is never taller
// than its cell, so the search starts at the cell height and goes down.
int CharHeightForCell(int deviceCellHeight, bool bold) {
    static std::map<std::pair<int, bool>, int> found;
    const auto known = found.find({deviceCellHeight, bold});
    if (known != found.end()) return known->second;
    int size = deviceCellHeight;
    while (size > 1 && CellHeightOf(Cached(size, bold, false)) > deviceCellHeight) --size;
    found[{deviceCellHeight, bold}] = size;
    return size;
}

}  // namespace

void LoadFonts() {
    if (ChosenFamily().empty()) ChosenFamily() = FindFamily();
}

std::string DefaultFamily() {
    LoadFonts();
    return detail::Narrow(ChosenFamily());
}

namespace detail {

HFONT FontOf(int dpi, int charHeight, int cellHeight, bool bold, bool underline) {
    const int size =
        cellHeight > 0 ? CharHeightForCell(MulDiv(cellHeight, dpi, 96), bold) : MulDiv(charHeight, dpi, 96);
    return Cached(size < 1 ? 1 : size, bold, underline);
}

HFONT DefaultFont(int dpi) { return FontOf(dpi, kDefaultCharHeight, 0, false, false); }

}  // namespace detail
}  // namespace platform::ui
