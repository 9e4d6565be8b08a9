// What the control tests ask of the system beneath the controls, in words of neither toolkit: the
// application they run in, real input delivered to a control, the pixels a window shows, the lines
// a list's control holds, and the paints a control receives. tests/platform/ui/qt and
// tests/platform/ui/win32 give each system's answers.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/form.h"
#include "platform/ui/memo.h"
#include "platform/ui/widget.h"
#include "support/event_wait.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace platform::ui {
inline void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << "rgb(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}
}  // namespace platform::ui

namespace uitest {

using platform::ui::Rgb;
using platform::ui::Widget;

// The application main() runs the tests in.
platform::ui::Application& App();

// Handles events until `done` holds; false when `milliseconds` passed first.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = testsupport::kHangMilliseconds) {
    return testsupport::WaitUntil(App(), done, milliseconds);
}
// Handles every event already queued: what a check that nothing happened waits for.
inline bool HandleQueuedEvents() { return testsupport::HandleQueuedEvents(App()); }

// Shows the window and waits until it is the active one, so that keys reach its controls; false
// when it never became active.
[[nodiscard]] bool ShowActive(platform::ui::Form& form);

// Keys and the mouse, delivered as the system delivers real input; each call handles what it
// caused before it returns. Coordinates are the control's own.
enum class Key { Enter, KeypadEnter, Space, Tab, Home, End, PageUp, Left, Right, Delete, A, C, G, H, X };
enum Modifier : unsigned { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };
void PressKey(const Widget& target, Key key, unsigned modifiers = kNone);
// The key goes to whatever has the focus.
void PressKeyOnFocus(Key key, unsigned modifiers = kNone);
void Click(const Widget& target, int x, int y);
void PressMouse(const Widget& target, int x, int y);
void ReleaseMouse(const Widget& target, int x, int y);
bool HasFocus(const Widget& widget);
// The window or control is on screen (its own flag and its parents').
bool IsShown(const Widget& widget);

// The pixels of a control or a window (its client area) as shown, after every pending paint.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // True when every pixel from (left, top) up to, not including, (right, bottom) is `colour`.
    bool AllAre(int left, int top, int right, int bottom, Rgb colour) const;
};
Image Capture(const Widget& widget);

// The lines the list's control shows (not those the list holds).
std::vector<std::string> ShownLines(const platform::ui::Memo& memo);
// Handles events until the list's control shows every line the list holds; false when a deadline
// passes first.
bool WaitUntilShown(const platform::ui::Memo& memo);
// The index of the topmost line in the list's view, and of the last one wholly in view.
int FirstLineInView(const platform::ui::Memo& memo);
int LastLineInView(const platform::ui::Memo& memo);
// How far the list's view is scrolled sideways, in the control's own units (0 at the lines' start).
int SidewaysScroll(const platform::ui::Memo& memo);

// The text on the system's clipboard, as UTF-8 with "\n" between lines; emptied by ClearClipboard.
std::string ClipboardText();
void ClearClipboard();

// Counts the paints a control receives, from now for as long as the counter lives.
class PaintCounter {
public:
    explicit PaintCounter(const Widget& widget);
    ~PaintCounter();
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    int Count() const;

private:
    struct Hook;
    std::unique_ptr<Hook> hook_;
};

}  // namespace uitest
