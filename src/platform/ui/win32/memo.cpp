#include "platform/ui/memo.h"
#include "platform/ui/memo_view.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

// One frame at 60 Hz: lines arriving faster than this are shown together.
constexpr UINT kFrameMilliseconds = 16;
constexpr UINT_PTR kFlushTimer = 1;

constexpr COLORREF kText = RGB(109, 109, 109);

// The control holds the lines shown so far; later ones wait in the list, so that adding a line
// costs no edit of the control. A timer brings the waiting text in with one edit, at most once a
// frame however fast lines come.
class MemoWindow : public detail::Peer, public detail::MemoView {
public:
    MemoWindow(Memo& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName) {
        // A click gives it the keys for scrolling and copying; Tab passes it by, as the list is a
        // report rather than a field. No wrapping: a long line scrolls sideways.
        CreateSystemWindow(L"EDIT",
                           ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                               ES_NOHIDESEL,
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

    // The waiting text appended in one edit, the user's selection kept, the newest line scrolled
    // into view.
    void Flush() {
        StopTimer();
        if (shown == lines.size() || Hwnd() == nullptr) return;
        std::wstring pending;
        for (std::size_t i = shown; i < lines.size(); ++i) {
            if (i > 0) pending += L"\r\n";
            pending += detail::Widen(lines[i]);
        }
        shown = lines.size();
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const int length = GetWindowTextLengthW(Hwnd());
        SendMessageW(Hwnd(), EM_SETSEL, length, length);
        SendMessageW(Hwnd(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending.c_str()));
        SendMessageW(Hwnd(), EM_SETSEL, start, end);
        SendMessageW(Hwnd(), WM_VSCROLL, SB_BOTTOM, 0);
    }

    bool Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLOREDIT) return false;
        // Windows' grey-text colour on white, enabled or not: the list reads as a report, not as
        // a field to type in, and stays legible.
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kText);
        SetBkColor(dc, detail::kWindowColour);
        result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        return true;
    }

protected:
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
