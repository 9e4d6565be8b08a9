// Runs the widget tests inside the program's own Application, with real windows (under Wine in
// the Windows build's tests), and the helpers they share.
#include "platform/ui/application.h"
#include "ui_test_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace platform::ui::test {

Application* app = nullptr;

bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
    bool held = done();
    while (!held && GetTickCount64() < deadline) {
        app->WaitForMessages();
        held = done();
    }
    KillTimer(nullptr, timer);
    return held;
}

void Settle(int milliseconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    WaitUntil([&] { return GetTickCount64() >= end; }, milliseconds + 1000);
}

namespace {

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

LPARAM KeyParam(UINT virtualKey, bool up, bool alt) {
    const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    LPARAM param = 1 | (static_cast<LPARAM>(scan) << 16);
    if (alt) param |= LPARAM{1} << 29;
    if (up) param |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    return param;
}

LPARAM PointParam(POINT at) { return MAKELPARAM(at.x, at.y); }

}  // namespace

void PressKey(HWND hwnd, UINT virtualKey, unsigned modifiers) {
    SetModifiers(modifiers);
    const bool alt = (modifiers & kAlt) != 0;
    PostMessageW(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, KeyParam(virtualKey, false, alt));
    app->ProcessMessages();
    PostMessageW(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, virtualKey, KeyParam(virtualKey, true, alt));
    app->ProcessMessages();
    SetModifiers(kNone);
}

void PressMouse(HWND hwnd, POINT at) {
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(at));
    app->ProcessMessages();
}

void ReleaseMouse(HWND hwnd, POINT at) {
    PostMessageW(hwnd, WM_LBUTTONUP, 0, PointParam(at));
    app->ProcessMessages();
}

void Click(HWND hwnd, POINT at) {
    PressMouse(hwnd, at);
    ReleaseMouse(hwnd, at);
}

bool Image::AllAre(const RECT& area, COLORREF colour) const {
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (At(x, y) != colour) return false;
    return true;
}

Image Capture(HWND hwnd) {
    RedrawWindow(GetAncestor(hwnd, GA_ROOT), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    app->ProcessMessages();
    RECT client{};
    GetClientRect(hwnd, &client);
    Image image;
    image.width = client.right;
    image.height = client.bottom;
    if (image.width <= 0 || image.height <= 0) return image;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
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
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int i = 0; i < image.width * image.height; ++i) {
        const std::uint32_t bgra = source[i];
        image.pixels.push_back(RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF));
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    return image;
}

MessageCounter::MessageCounter(HWND hwnd, UINT message) : hwnd_(hwnd), message_(message) {
    SetWindowSubclass(hwnd_, &Procedure, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
}

MessageCounter::~MessageCounter() {
    if (IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, &Procedure, reinterpret_cast<UINT_PTR>(this));
}

LRESULT CALLBACK MessageCounter::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
    auto* counter = reinterpret_cast<MessageCounter*>(data);
    if (message == counter->message_) ++counter->count;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace platform::ui::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    platform::ui::Application application(argc, argv);
    platform::ui::test::app = &application;
    return RUN_ALL_TESTS();
}
