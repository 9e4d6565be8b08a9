// The control tests' probe on Win32: input posted to the controls' windows as the system posts
// real input, pixels read back from the screen.
#include "platform/ui/win32/win32_widget.h"
#include "ui_probe.h"
#include "win32_probe.h"

#include <commctrl.h>

#include <cstdint>

namespace uitest {

using platform::ui::HwndOf;

namespace {

// Posted key messages leave the thread's key state as it was, so a handler that calls GetKeyState
// sees a modifier only if it is set here. The general and the left-hand key are set together, as
// code may ask for either; keys other than these six keep their state.
void SetModifiers(unsigned modifiers) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const auto set = [&](int key, bool down) { keys[key] = down ? 0x80 : 0; };
    set(VK_SHIFT, modifiers & kShift);
    set(VK_LSHIFT, modifiers & kShift);
    set(VK_CONTROL, modifiers & kControl);
    set(VK_LCONTROL, modifiers & kControl);
    set(VK_MENU, modifiers & kAlt);
    set(VK_LMENU, modifiers & kAlt);
    SetKeyboardState(keys);
}

// The repeat count, scan code, context (Alt held) and transition bits of a key message.
LPARAM KeyParam(UINT virtualKey, UINT message) {
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    // Enter has scan code 0x1C, so its key down gives 0x001C0001. Its key up also sets bits 30
    // (was down before) and 31 (being released), which gives 0xC01C0001.
    LPARAM param = 1 | (static_cast<LPARAM>(scan) << 16);
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) param |= LPARAM{1} << 29;
    if (message == WM_KEYUP || message == WM_SYSKEYUP) param |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return param;
}

LPARAM PointParam(int x, int y) { return MAKELPARAM(x, y); }

UINT VirtualKeyOf(Key key) {
    switch (key) {
    case Key::Enter:
    case Key::KeypadEnter: return VK_RETURN;
    case Key::Space: return VK_SPACE;
    case Key::Tab: return VK_TAB;
    case Key::Home: return VK_HOME;
    case Key::End: return VK_END;
    case Key::PageUp: return VK_PRIOR;
    case Key::Left: return VK_LEFT;
    case Key::Right: return VK_RIGHT;
    case Key::Delete: return VK_DELETE;
    case Key::A: return 'A';
    case Key::C: return 'C';
    case Key::G: return 'G';
    case Key::H: return 'H';
    case Key::X: return 'X';
    }
    return 0;
}

}  // namespace

// The queue is pumped after each message, so the key down is handled before the key up is posted.
// The modifiers must stay set until both are handled, and are then released so that they do not
// leak into the next input. With Alt held, Windows sends the WM_SYSKEY messages instead of the
// plain ones.
void PostKey(HWND hwnd, UINT virtualKey, unsigned modifiers) {
    SetModifiers(modifiers);
    const bool alt = (modifiers & kAlt) != 0;
    for (const UINT message : {alt ? WM_SYSKEYDOWN : WM_KEYDOWN, alt ? WM_SYSKEYUP : WM_KEYUP}) {
        PostMessageW(hwnd, message, virtualKey, KeyParam(virtualKey, message));
        App().ProcessMessages();
    }
    SetModifiers(kNone);
}

// Windows activates a window as it shows it.
bool ShowActive(platform::ui::Form& form) {
    form.Show();
    // Wine activates the window once the X server has mapped it, which may be after Show returns.
    return WaitUntil([&] { return GetActiveWindow() == HwndOf(form); });
}

void PressKey(const Widget& target, Key key, unsigned modifiers) {
    PostKey(HwndOf(target), VirtualKeyOf(key), modifiers);
}

// Call it on the UI thread: GetFocus sees only the focus of the calling thread.
void PressKeyOnFocus(Key key, unsigned modifiers) { PostKey(GetFocus(), VirtualKeyOf(key), modifiers); }

namespace {

// Real mouse input passes a disabled window by and reaches the nearest enabled parent, at the same
// place on screen.
void PostMouse(const Widget& target, UINT message, WPARAM keys, int x, int y) {
    HWND hwnd = HwndOf(target);
    POINT at{x, y};
    // The climb stops at a window without WS_CHILD, so a disabled top-level window is still posted
    // to.
    while (hwnd != nullptr && !IsWindowEnabled(hwnd) && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        const HWND parent = GetParent(hwnd);
        // Keeps the point at the same screen place: 5,5 in a disabled button placed at 10,40
        // becomes 15,45 in its form.
        MapWindowPoints(hwnd, parent, &at, 1);
        hwnd = parent;
    }
    // The pointer stands where the button went, as it would for real: a control that reads the
    // pointer's place (an edit box extending a selection while it holds the capture) agrees.
    POINT screen = at;
    ClientToScreen(hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
    PostMessageW(hwnd, message, keys, PointParam(at.x, at.y));
    App().ProcessMessages();
}

}  // namespace

void PressMouse(const Widget& target, int x, int y) { PostMouse(target, WM_LBUTTONDOWN, MK_LBUTTON, x, y); }

// No MK_LBUTTON here, as the button is already up when this message arrives.
void ReleaseMouse(const Widget& target, int x, int y) { PostMouse(target, WM_LBUTTONUP, 0, x, y); }

// The receiving window is looked up again for the release, so if the press disables the target,
// its parent gets the release.
void Click(const Widget& target, int x, int y) {
    PressMouse(target, x, y);
    ReleaseMouse(target, x, y);
}

bool HasFocus(const Widget& widget) { return GetFocus() == HwndOf(widget); }

// False as well when a parent is hidden, since IsWindowVisible checks the parents too.
bool IsShown(const Widget& widget) { return IsWindowVisible(HwndOf(widget)) != FALSE; }

Image Capture(const Widget& widget) {
    const HWND hwnd = HwndOf(widget);
    // Repaints the whole top-level window and its children at once, so the copy below does not
    // read stale pixels.
    RedrawWindow(GetAncestor(hwnd, GA_ROOT), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    App().ProcessMessages();
    RECT client{};
    GetClientRect(hwnd, &client);
    Image image;
    image.width = client.right;
    image.height = client.bottom;
    // Returns before any GDI object is made, as a bitmap section cannot have an empty size.
    if (image.width <= 0 || image.height <= 0) return image;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    // A negative height stores the rows from the top down, so the first pixel read is the top left
    // one.
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC window = GetDC(hwnd);
    const HDC memory = CreateCompatibleDC(window);
    const HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, image.width, image.height, window, 0, 0, SRCCOPY);
    // GDI may batch its drawing; the copy must be finished before the bits are read directly.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    // Rows of 32-bit pixels have no padding, so in an image 40 wide the pixel at 3,2 is
    // source[83].
    for (int i = 0; i < image.width * image.height; ++i) {
        const std::uint32_t bgra = source[i];
        image.pixels.push_back({static_cast<int>((bgra >> 16) & 0xFF), static_cast<int>((bgra >> 8) & 0xFF),
                                static_cast<int>(bgra & 0xFF)});
    }
    // A bitmap cannot be deleted while it is selected, so the old one goes back first. Deleting it
    // also frees the memory behind bits.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    return image;
}

// The control's text, split where it breaks lines.
std::vector<std::string> ShownLines(const platform::ui::Memo& memo) {
    const std::string text = platform::ui::detail::Narrow(platform::ui::detail::WindowText(HwndOf(memo)));
    std::vector<std::string> lines;
    // Empty text means no lines only when the memo holds none; a memo holding one empty line gives
    // one empty string.
    if (text.empty() && memo.Count() == 0) return lines;
    std::size_t start = 0;
    // For "a\r\nb", end is 1 and start moves to 3; the rest, "b", is added after the loop.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

int FirstLineInView(const platform::ui::Memo& memo) {
    return static_cast<int>(SendMessageW(HwndOf(memo), EM_GETFIRSTVISIBLELINE, 0, 0));
}

// The zero-based index of the last line that fits whole in the client area; the first visible line
// counts even if it does not fit.
int LastLineInView(const platform::ui::Memo& memo) {
    const HWND hwnd = HwndOf(memo);
    RECT client{};
    GetClientRect(hwnd, &client);
    const int count = static_cast<int>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0));
    const auto topOf = [&](int line) {
        const auto start = SendMessageW(hwnd, EM_LINEINDEX, line, 0);
        // The position is packed in 16 bits, so the cast restores the sign for a line above the
        // view: 0xFFF3 is -13.
        return static_cast<short>(HIWORD(SendMessageW(hwnd, EM_POSFROMCHAR, start, 0)));
    };
    const int first = FirstLineInView(memo);
    // A single line has no neighbour to measure its height against.
    if (count < 2) return count - 1;
    // Line height is the distance to the next line's top, or from the previous one's when the
    // first visible line is the last.
    const int height = first + 1 < count ? topOf(first + 1) - topOf(first) : topOf(first) - topOf(first - 1);
    // With tops at 1, 14, 27, 40 and 53, a height of 13 and a client area 60 high, the line at 53
    // would end at 66, so the one at 40 is the last.
    int last = first;
    while (last + 1 < count && topOf(last + 1) + height <= client.bottom) ++last;
    return last;
}

int SidewaysScroll(const platform::ui::Memo& memo) { return GetScrollPos(HwndOf(memo), SB_HORZ); }

std::string ClipboardText() {
    // Text rather than an empty string, so that a failure to open differs from a clipboard without
    // text.
    if (!OpenClipboard(nullptr)) return "(clipboard not open)";
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    // Copied before the clipboard is closed, as the clipboard owns the handle and its memory.
    std::string copied = text != nullptr ? platform::ui::detail::Narrow(text) : "";
    if (text != nullptr) GlobalUnlock(data);
    CloseClipboard();
    for (std::size_t at = copied.find("\r\n"); at != std::string::npos; at = copied.find("\r\n", at + 1))
        copied.replace(at, 2, "\n");
    return copied;
}

// If the clipboard cannot be opened, it keeps what it held.
void ClearClipboard() {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    CloseClipboard();
}

struct PaintCounter::Hook {
    explicit Hook(HWND hwnd) : counter(hwnd, WM_PAINT) {}
    MessageCounter counter;
};

PaintCounter::PaintCounter(const Widget& widget) : hook_(std::make_unique<Hook>(HwndOf(widget))) {}

// Defaulted here, where Hook is a complete type, so that hook_ can destroy it.
PaintCounter::~PaintCounter() = default;

int PaintCounter::Count() const { return hook_->counter.count; }

MessageCounter::MessageCounter(HWND hwnd, UINT message) : hwnd_(hwnd), message_(message) {
    // The object's address serves as both subclass id and data. Distinct ids let several counters
    // watch one window, and the address must stay valid until the destructor removes the subclass.
    SetWindowSubclass(hwnd_, &Procedure, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
}

MessageCounter::~MessageCounter() {
    // The window may have been destroyed before its counter.
    if (IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, &Procedure, reinterpret_cast<UINT_PTR>(this));
}

LRESULT CALLBACK MessageCounter::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
    auto* counter = reinterpret_cast<MessageCounter*>(data);
    // Counts sent and posted messages alike, then passes each on so that the control behaves as
    // usual.
    if (message == counter->message_) ++counter->count;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace uitest
