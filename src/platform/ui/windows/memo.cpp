#include "platform/ui/memo.h"

#include "platform/ui/windows/win32_widget.h"

namespace platform::ui {
namespace {

// One frame at 60 Hz: lines arriving faster than this are shown together.
constexpr UINT kFrameMilliseconds = 16;
constexpr UINT_PTR kFlushTimer = 1;

constexpr COLORREF kText = RGB(109, 109, 109);

// Line breaks inside a line, in UTF-8: CR, LF, and the line and paragraph separators.
std::string OnOneLine(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            text[i] = ' ';
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            text.replace(i, 3, " ");
        }
    }
    return text;
}

}  // namespace

// The lines are kept here, readable at once; the control holds those shown so far, and the text
// of later ones waits in `pending_`, so that adding a line costs a copy and no edit of the
// control. A timer brings the waiting text in with one edit, at most once a frame however fast
// lines come.
class Memo::View : public detail::Peer {
public:
    View(Memo& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName) {
        // A click gives it the keys for scrolling and copying; Tab passes it by, as the list is a
        // report rather than a field. No wrapping: a long line scrolls sideways.
        CreateSystemWindow(L"EDIT",
                           ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                               ES_NOHIDESEL,
                           0, parent);
        // The default limit (32767 characters) would silently stop a long list.
        SendMessageW(Hwnd(), EM_SETLIMITTEXT, 0, 0);
    }

    void Add(std::string line) {
        const std::wstring wide = detail::Widen(line);
        // Stored as the control will give it back, invalid bytes included.
        lines.push_back(detail::Narrow(wide));
        if (lines.size() > 1) pending_ += L"\r\n";
        pending_ += wide;
        if (!timerRunning_ && Hwnd() != nullptr) timerRunning_ = SetTimer(Hwnd(), kFlushTimer, kFrameMilliseconds, nullptr) != 0;
    }

    void Clear() {
        StopTimer();
        lines.clear();
        pending_.clear();
        SetWindowTextW(Hwnd(), L"");
    }

    // The waiting text appended in one edit, the user's selection kept, the newest line scrolled
    // into view.
    void Flush() {
        StopTimer();
        if (pending_.empty() || Hwnd() == nullptr) return;
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(Hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const int length = GetWindowTextLengthW(Hwnd());
        SendMessageW(Hwnd(), EM_SETSEL, length, length);
        SendMessageW(Hwnd(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(pending_.c_str()));
        SendMessageW(Hwnd(), EM_SETSEL, start, end);
        SendMessageW(Hwnd(), WM_VSCROLL, SB_BOTTOM, 0);
        pending_.clear();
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

    std::vector<std::string> lines;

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

    std::wstring pending_;    // text of the lines not yet in the control, with their line breaks
    bool timerRunning_ = false;
};

Memo::Memo(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

void Memo::Add(const std::string& utf8) { view_->Add(OnOneLine(utf8)); }

void Memo::Clear() { view_->Clear(); }

int Memo::Count() const { return static_cast<int>(view_->lines.size()); }

std::string Memo::Line(int index) const {
    if (index < 0 || index >= Count()) return {};
    return view_->lines[static_cast<std::size_t>(index)];
}

std::vector<std::string> Memo::Lines() const { return view_->lines; }

}  // namespace platform::ui
