#include "platform/ui/memo.h"
#include "platform/ui/memo_view.h"
#include "platform/ui/win32/win32_widget.h"

#include <commctrl.h>

#include <algorithm>

namespace platform::ui {
namespace {

constexpr UINT kFrameMilliseconds = static_cast<UINT>(detail::kFrame.count());
constexpr UINT_PTR kFlushTimer = 1;

constexpr COLORREF kText = detail::ColorRefOf(detail::kListText);

// The context menu's commands.
constexpr UINT kCopyCommand = 1;
constexpr UINT kSelectAllCommand = 2;

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Left and Right scroll sideways, Home and End to the lines' start and end; with a modifier they
// keep the edit control's meaning (Ctrl+Home to the first line, Shift to select). 0 for any other key.
WORD SidewaysScrollFor(WPARAM key) {
    if (Held(VK_SHIFT) || Held(VK_CONTROL) || Held(VK_MENU)) return 0;
    switch (key) {
    case VK_LEFT: return SB_LINELEFT;
    case VK_RIGHT: return SB_LINERIGHT;
    case VK_HOME: return SB_LEFT;
    case VK_END: return SB_RIGHT;
    default: return 0;
    }
}

// `text` on the clipboard as Unicode text; false when the clipboard could not be had.
bool PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool put = false;
    if (void* target = memory != nullptr ? GlobalLock(memory) : nullptr) {
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(target));
        GlobalUnlock(memory);
        put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    if (!put && memory != nullptr) GlobalFree(memory);
    CloseClipboard();
    return put;
}

// The control holds the lines shown so far; later ones wait in the list, so that adding a line
// costs no edit of the control. A timer brings the waiting text in with one edit, at most once a
// frame however fast lines come.
class MemoWindow : public detail::Peer, public detail::MemoView {
public:
    MemoWindow(Memo& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName), owner_(owner) {
        // Tab or a click gives it the keys for scrolling and copying. No wrapping: a long line
        // scrolls sideways.
        CreateSystemWindow(L"EDIT",
                           WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
                               WS_HSCROLL | ES_NOHIDESEL,
                           0, parent);
        // The default limit (32767 characters) would silently stop a long list.
        SendMessageW(Hwnd(), EM_SETLIMITTEXT, 0, 0);
        tip_ = detail::NewToolTip(Hwnd());
    }
    ~MemoWindow() override {
        if (tip_ != nullptr) DestroyWindow(tip_);
    }
    MemoWindow(const MemoWindow&) = delete;
    MemoWindow& operator=(const MemoWindow&) = delete;

    void LineAdded() override {
        if (!timerRunning_ && Hwnd() != nullptr) timerRunning_ = SetTimer(Hwnd(), kFlushTimer, kFrameMilliseconds, nullptr) != 0;
    }

    void Cleared() override {
        StopTimer();
        SetWindowTextW(Hwnd(), L"");
    }

    void Flush() {
        StopTimer();
        if (Hwnd() != nullptr) ShowWaiting();
    }

    bool TakesTabFocus() const override { return true; }

    bool Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLOREDIT) return false;
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kText);
        SetBkColor(dc, detail::kWindowColour);
        result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        return true;
    }

    // Lines are a font's cell apart, from the top of the first line in view.
    int LineAt(int x, int y) const override {
        RECT area{};
        SendMessageW(Hwnd(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        const POINT at{x, y};
        const int height = LineHeight();
        if (!PtInRect(&area, at) || height <= 0) return -1;
        const auto line = SendMessageW(Hwnd(), EM_GETFIRSTVISIBLELINE, 0, 0) + (y - area.top) / height;
        return line < SendMessageW(Hwnd(), EM_GETLINECOUNT, 0, 0) ? static_cast<int>(line) : -1;
    }

    bool LineWhollyAcross(int index) const override {
        const auto start = SendMessageW(Hwnd(), EM_LINEINDEX, index, 0);
        const auto length = start < 0 ? 0 : SendMessageW(Hwnd(), EM_LINELENGTH, start, 0);
        if (length <= 0) return true;
        RECT area{};
        SendMessageW(Hwnd(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        const int left = static_cast<short>(LOWORD(SendMessageW(Hwnd(), EM_POSFROMCHAR, start, 0)));
        return left >= area.left && left + TextWidth(start, static_cast<int>(length)) <= area.right;
    }

    std::string SelectedText(const std::string& lineBreak) const override {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const std::wstring all = detail::WindowText(Hwnd());
        if (end <= start || start >= all.size()) return {};
        std::string selected = detail::Narrow(std::wstring_view(all).substr(start, end - start));
        for (std::size_t at = selected.find("\r\n"); at != std::string::npos; at = selected.find("\r\n", at + lineBreak.size()))
            selected.replace(at, 2, lineBreak);
        return selected;
    }

protected:
    // At the end when the last page is in view, or when everything fits (no range to scroll).
    bool ScrolledToEnd() const override {
        SCROLLINFO bar{sizeof(bar), SIF_ALL, 0, 0, 0, 0, 0};
        if (!GetScrollInfo(Hwnd(), SB_VERT, &bar) || bar.nPage == 0) return true;
        return bar.nPos + static_cast<int>(bar.nPage) > bar.nMax;
    }

    // The waiting text appended in one edit. Appending moves the caret to the end and scrolls to
    // it, so the user's selection and the lines in view are put back afterwards.
    void AppendWaiting() override {
        std::wstring pending;
        for (std::size_t i = shown; i < lines.size(); ++i) {
            if (i > 0) pending += L"\r\n";
            pending += detail::Widen(lines[i]);
        }
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const auto firstLine = SendMessageW(Hwnd(), EM_GETFIRSTVISIBLELINE, 0, 0);
        const int across = GetScrollPos(Hwnd(), SB_HORZ);
        const int length = GetWindowTextLengthW(Hwnd());
        SendMessageW(Hwnd(), EM_SETSEL, length, length);
        SendMessageW(Hwnd(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending.c_str()));
        SendMessageW(Hwnd(), EM_SETSEL, start, end);
        SendMessageW(Hwnd(), EM_LINESCROLL, 0, firstLine - SendMessageW(Hwnd(), EM_GETFIRSTVISIBLELINE, 0, 0));
        SendMessageW(Hwnd(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, across), 0);
    }

    void ScrollToEnd() override { SendMessageW(Hwnd(), WM_VSCROLL, SB_BOTTOM, 0); }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_TIMER:
            if (wParam != kFlushTimer) break;
            Flush();
            return 0;
        case WM_KEYDOWN:
            if (const WORD scroll = SidewaysScrollFor(wParam); scroll != 0) return DefaultProc(WM_HSCROLL, scroll, 0);
            break;
        case WM_COPY:
            // Ctrl+C reaches the control as WM_COPY too.
            Flush();
            PutOnClipboard(Hwnd(), detail::Widen(owner_.CopiedText("\r\n")));
            return 0;
        case WM_CONTEXTMENU:
            ShowMenu(lParam);
            return 0;
        case WM_NOTIFY:
            if (detail::AnswerToolTip(lParam, ToolTipUnderPointer(), tipText_)) return 0;
            break;
        case WM_MOUSEMOVE:
            PointerMoved(lParam);
            break;
        default:
            break;
        }
        return DefaultProc(message, wParam, lParam);
    }

private:
    int LineHeight() const {
        TEXTMETRICW metrics{};
        const HDC dc = GetDC(Hwnd());
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Hwnd(), WM_GETFONT, 0, 0)));
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(Hwnd(), dc);
        return metrics.tmHeight;
    }

    int TextWidth(LRESULT start, int length) const {
        const std::wstring text = detail::WindowText(Hwnd()).substr(static_cast<std::size_t>(start), length);
        SIZE size{};
        const HDC dc = GetDC(Hwnd());
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Hwnd(), WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(dc, text.c_str(), length, &size);
        SelectObject(dc, old);
        ReleaseDC(Hwnd(), dc);
        return size.cx;
    }

    std::string ToolTipUnderPointer() const {
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(Hwnd(), &at);
        return owner_.ToolTipAt(at.x, at.y);
    }

    // The tooltip asks for its text as it shows: moved to another line, it is taken down so that
    // the next one shows that line.
    void PointerMoved(LPARAM lParam) {
        const int line = LineAt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (line != pointerLine_ && tip_ != nullptr) SendMessageW(tip_, TTM_POP, 0, 0);
        pointerLine_ = line;
    }

    // Copy and Select All: a list read, not edited, has nothing else to offer. From the keyboard
    // (Shift+F10, the menu key) the menu opens at the list's top left corner.
    void ShowMenu(LPARAM lParam) {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) {
            at = {0, 0};
            ClientToScreen(Hwnd(), &at);
        }
        const HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING | (owner_.Count() > 0 ? 0 : MF_GRAYED), kCopyCommand, L"&Copy\tCtrl+C");
        AppendMenuW(menu, MF_STRING, kSelectAllCommand, L"Select &All\tCtrl+A");
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr));
        DestroyMenu(menu);
        if (chosen == kCopyCommand) SendMessageW(Hwnd(), WM_COPY, 0, 0);
        if (chosen == kSelectAllCommand) SendMessageW(Hwnd(), EM_SETSEL, 0, -1);
    }

    void StopTimer() {
        if (timerRunning_ && Hwnd() != nullptr) KillTimer(Hwnd(), kFlushTimer);
        timerRunning_ = false;
    }

    Memo& owner_;
    bool timerRunning_ = false;
    HWND tip_ = nullptr;
    std::wstring tipText_;  // the tooltip's text while it shows
    int pointerLine_ = -1;  // the line under the pointer when it last moved
};

}  // namespace

namespace detail {

// The window registers itself with the list, which deletes it.
MemoView* NewMemoView(Memo& owner, Widget* parent, const std::string& objectName) {
    return new MemoWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui
