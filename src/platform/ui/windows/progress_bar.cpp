#include "platform/ui/progress_bar.h"

#include "platform/ui/windows/win32_widget.h"

#include <algorithm>
#include <cstdint>

namespace platform::ui {
namespace {

constexpr COLORREF kFrame = RGB(128, 128, 128);
constexpr COLORREF kTrough = RGB(255, 255, 255);
constexpr COLORREF kBar = RGB(49, 106, 197);

// The part of `inner` pixels that (position - min) / (max - min) fills. Differences of two ints can
// exceed the int range, and so can their product with the width.
int Filled(int min, int max, int position, int inner) {
    if (max <= min) return 0;
    const std::int64_t done = std::int64_t{position} - min;
    const std::int64_t range = std::int64_t{max} - min;
    return static_cast<int>(done * std::max(0, inner) / range);
}

}  // namespace

class ProgressBar::View : public detail::PaintedPeer {
public:
    View(ProgressBar& owner, Widget* parent, const std::string& objectName)
        : PaintedPeer(owner, objectName), owner_(owner) {
        CreatePainted(parent);
    }

    bool ShowsOwnText() const override { return false; }

    // What a paint shows, in device pixels: nothing at all (-1) or a bar this many pixels long.
    int Drawn(int min, int max, int position) const {
        if (max <= min) return -1;
        RECT client{};
        GetClientRect(Hwnd(), &client);
        return Filled(min, max, position, client.right - 2 * FrameWidth());
    }

    using PaintedPeer::Repaint;

protected:
    void Draw(HDC dc, SIZE size) override {
        const int frame = FrameWidth();
        if (owner_.Max() <= owner_.Min() || size.cx < 2 * frame || size.cy < 2 * frame) return;
        const RECT all{0, 0, size.cx, size.cy};
        detail::FillFrame(dc, all, kFrame);
        const RECT inner{frame, frame, size.cx - frame, size.cy - frame};
        const int filled = Filled(owner_.Min(), owner_.Max(), owner_.Position(), inner.right - inner.left);
        FillSolid(dc, inner, kTrough);
        FillSolid(dc, {inner.left, inner.top, inner.left + filled, inner.bottom}, kBar);
    }

private:
    static int FrameWidth() { return std::max(1, detail::ToDevice(1)); }

    static void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
        const COLORREF old = SetBkColor(dc, colour);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
        SetBkColor(dc, old);
    }

    const ProgressBar& owner_;
};

ProgressBar::ProgressBar(Widget* parent, const std::string& objectName)
    : view_(new View(*this, parent, objectName)) {}

void ProgressBar::SetMin(int min) { Apply(min, max_, position_); }

void ProgressBar::SetMax(int max) { Apply(min_, max, position_); }

void ProgressBar::SetPosition(int position) { Apply(min_, max_, position); }

// A transfer reports its progress far more often than the bar gains a pixel: only a change that
// shows asks for a paint, and Windows folds the paints asked for before the next one into one.
void ProgressBar::Apply(int min, int max, int position) {
    const int before = view_->Drawn(min_, max_, position_);
    min_ = min;
    max_ = max;
    // With an empty range (Max not above Min) the position rests at Min.
    position_ = std::max(min_, std::min(position, max_));
    if (view_->Drawn(min_, max_, position_) != before) view_->Repaint();
}

int ProgressBar::FilledWidth() const { return Filled(min_, max_, position_, Width() - 2); }

}  // namespace platform::ui
