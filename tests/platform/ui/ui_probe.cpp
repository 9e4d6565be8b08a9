/*
 * Holds the probe helpers that need no toolkit: waiting until a memo's lines are shown, and
 * comparing a rectangle's pixels.
 */
#include "ui_probe.h"

namespace uitest {

bool WaitUntilShown(const platform::ui::Memo& memo) {
    return WaitUntil([&] { return ShownLines(memo) == memo.Lines(); });
}

bool Image::AllAre(int left, int top, int right, int bottom, Rgb colour) const {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (!(At(x, y) == colour)) return false;
    return true;
}

}  // namespace uitest
