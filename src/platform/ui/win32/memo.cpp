#include "platform/ui/memo.h"
#include "platform/ui/memo_view.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

constexpr UINT kFrameMilliseconds = static_cast<UINT>(detail::kFrame.count());
constexpr UINT_PTR kFlushTimer = 1;

constexpr COLORREF kText = detail::ColorRefOf(detail::kListText);

// The control holds the lines shown so far; later ones wait in the list, so that adding a line
// costs no edit of the control. A timer brings the waiting text in with one edit, at most once a
// frame however fast lines come.
class MemoWindow : public detail::Peer, public detail::MemoView {
public:
    MemoWindow(Memo& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName) {
        // Tab or a click gives it the keys for scrolling and copying. No wrapping: a long line
        // scrolls sideways.
        CreateSystemWindow(L"EDIT",
                           WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
                               WS_HSCROLL | ES_NOHIDESEL,
                           0, parent);
        // The default limit (32767 characters) would silently stop a long list.
        SendMessageW(Hwnd(), EM_SETLIMITTEXT, 0, 0);
    }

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
        if (message == WM_TIMER && wParam == kFlushTimer) {
            Flush();
            return 0;
        }
        return DefaultProc(message, wParam, lParam);
    }

private:
    void StopTimer() {
        if (timerRunning_ && Hwnd() != nullptr) KillTimer(Hwnd(), kFlushTimer);
        timerRunning_ = false;
    }

    bool timerRunning_ = false;
};

}  // namespace

namespace detail {

// The window registers itself with the list, which deletes it.
MemoView* NewMemoView(Memo& owner, Widget* parent, const std::string& objectName) {
    return new MemoWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui
