// What a backend gives the label: the drawing, the measuring and the input. The label's settings
// and its answers to clicks and keys are kept once, in the label itself (label.cpp).
#pragma once

#include "platform/ui/color.h"

#include <string>

namespace platform::ui {
class Label;
class Widget;
}  // namespace platform::ui

namespace platform::ui::detail {

// The label's font and colours as set through Label.
struct LabelLook {
    bool bold = false;
    bool underline = false;
    int charHeight = 11;
    int cellHeight = 0;  // when set, takes precedence over charHeight
    Rgb color;
    bool transparent = false;
};

// A key pressed while the label has the focus, as the backend reads it.
enum class LabelKey { Enter, Space, Other };  // Enter includes keypad Enter
struct LabelKeyPress {
    LabelKey key = LabelKey::Other;
    bool modified = false;  // Shift, Ctrl or Alt held
    bool repeated = false;  // the key's auto-repeat
};

class LabelView {
public:
    explicit LabelView(Label& owner) : owner_(owner) {}

    // The text as given (the backend may keep it as its toolkit reads it) and whether "&x" marks
    // a mnemonic.
    std::string text;
    bool showAccelChar = true;
    LabelLook look;
    bool link = false;

    // The text or its markers changed: work out what is drawn, then fit and paint it.
    virtual void TextChanged() = 0;
    // A part of the font changed: pick the font, then fit and paint.
    virtual void FontChanged() = 0;
    // The label became a link or stopped being one: Tab reaches a link.
    virtual void LinkChanged() = 0;
    // The colour or the background changed.
    virtual void Repaint() = 0;
    // Makes the label as large as its text: as wide as the text and one cell high.
    virtual void Fit() = 0;

    // What the backend reports: a click (press and release over the label), the pointer moving
    // over it or leaving it, a key while it has the focus (true when the label took the key).
    void Clicked();
    void MouseMoved();
    void MouseLeft();
    bool KeyPressed(const LabelKeyPress& press);

protected:
    ~LabelView() = default;

private:
    Label& owner_;
};

// The view is owned through the label (Widget), as every control's is.
LabelView* NewLabelView(Label& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail
