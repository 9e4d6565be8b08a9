/*
 * Draws a progress bar as a grey frame around a trough, with the done part filled from the left.
 * The window keeps no copy of the range or position: each paint reads them from the owning bar, so
 * showing a change takes no more than a repaint. The width offered to the owner and the width
 * drawn both come from the client area less the same frame, so the two agree.
 */
#include "platform/ui/progress_bar.h"
#include "platform/ui/progress_bar_view.h"
#include "platform/ui/win32/win32_widget.h"

#include <algorithm>

namespace platform::ui {
namespace {

constexpr COLORREF kFrame = detail::ColorRefOf(detail::kFrameGrey);
constexpr COLORREF kTrough = detail::ColorRefOf(detail::kBarTrough);
constexpr COLORREF kBar = detail::ColorRefOf(detail::kBarFill);

class BarWindow : public detail::PaintedPeer, public detail::ProgressBarView {
public:
    BarWindow(ProgressBar& owner, Widget* parent, const std::string& objectName)
        : PaintedPeer(owner, objectName), owner_(owner) {
        CreatePainted(parent);
    }

    bool ShowsOwnText() const override { return false; }

    // In device pixels, as the bar is drawn.
    int InnerPixels() const override {
        RECT client{};
        GetClientRect(Hwnd(), &client);
        return client.right - 2 * FrameWidth();
    }

    void ShowChange() override { Repaint(); }

protected:
    void Draw(HDC dc, SIZE size) override {
        const int frame = FrameWidth();
        // An empty or reversed range, or a window too small for its frame, draws nothing, not even
        // the frame.
        if (owner_.Max() <= owner_.Min() || size.cx < 2 * frame || size.cy < 2 * frame) return;
        const RECT all{0, 0, size.cx, size.cy};
        detail::FillFrame(Hwnd(), dc, all, kFrame);
        const RECT inner{frame, frame, size.cx - frame, size.cy - frame};
        // In a window 200 pixels wide with a frame of 1, `inner` runs from 1 to 199, 198 pixels; a
        // result of 99 fills from 1 to 100.
        const int filled =
            detail::FilledPixels(owner_.Min(), owner_.Max(), owner_.Position(), inner.right - inner.left);
        // The trough covers the whole inside first, so the bar must come after it.
        FillSolid(dc, inner, kTrough);
        FillSolid(dc, {inner.left, inner.top, inner.left + filled, inner.bottom}, kBar);
    }

private:
    int FrameWidth() const { return std::max(1, detail::ToDevice(Hwnd(), 1)); }

    static void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
        const COLORREF old = SetBkColor(dc, colour);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
        SetBkColor(dc, old);
    }

    const ProgressBar& owner_;
};

}  // namespace

namespace detail {

// The window registers itself with the bar, which deletes it.
ProgressBarView* NewProgressBarView(ProgressBar& owner, Widget* parent, const std::string& objectName) {
    return new BarWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui
