// What every control offers, whatever it is and whatever draws it.
#pragma once

#include "platform/ui/cursor_shape.h"
#include "platform/ui/dock.h"
#include "platform/ui/widget.h"

#include <string>

namespace platform::ui {

// A control lies within a parent (the window or a panel), which must outlive it; it is named so
// that tests (and accessibility tools) can find it among its parent's children.
class Control : public Widget {
public:
    // Position and size in pixels within the parent's client area.
    void SetBounds(int left, int top, int width, int height);
    void SetPosition(int left, int top);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    void SetDock(Dock dock);
    Dock GetDock() const;

    bool Visible() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;

    void SetCursorShape(CursorShape shape);
    void SetHandCursor() { SetCursorShape(CursorShape::Hand); }

    void SetFocus();

    // What screen readers call the control, where its text alone would not say it (an address
    // box, a list); a panel or picture that has a name is presented, one without is passed over.
    void SetAccessibleName(const std::string& utf8);
    std::string AccessibleName() const;

protected:
    Control() = default;
};

}  // namespace platform::ui
