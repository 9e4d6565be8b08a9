// What a backend gives the label: the drawing, the measuring and the input. The label's settings,
// the text it draws and its answers to clicks and keys are kept once, in the label itself
// (label.cpp).
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/mnemonic.h"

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

    // The text as the toolkit reads it (invalid UTF-8 as U+FFFD) and whether "&x" marks a
    // mnemonic.
    std::string text;
    bool showAccelChar = true;
    // What is drawn: the text without its markers, and the character underlined as the mnemonic.
    MnemonicText shown;
    LabelLook look;
    bool link = false;

    // Works out what is drawn from the text and its markers, once per change of either, and
    // hands it to the backend (ShownChanged).
    void UpdateShown();

    // What is drawn changed: fit the label to it and paint it.
    virtual void ShownChanged() = 0;
    // A part of the font changed: pick the font, then fit and paint.
    virtual void FontChanged() = 0;
    // The label became a link or stopped being one: Tab reaches a link.
    virtual void LinkChanged() = 0;
    // The colour or the background changed.
    virtual void Repaint() = 0;
    // Makes the label as large as its text: as wide as the text and one cell high.
    virtual void Fit() = 0;
    // The label lies wholly inside its parent's client area.
    virtual bool WhollyInParent() const = 0;

    // What the backend reports. A click is a press and a release of the left button, both over
    // the label: the backend reports the press, then the release (over the label or not), and
    // reports Clicked when ButtonReleased says the two made a click, once it has let go of the
    // mouse. A press lost before its release (another window took the mouse) makes no click.
    void ButtonPressed();
    [[nodiscard]] bool ButtonReleased(bool over);
    void PressLost();
    // A click, or a screen reader's press; the pointer moving over the label or leaving it; a key
    // while the label has the focus (true when the label took the key).
    void Clicked();
    void MouseMoved();
    void MouseLeft();
    bool KeyPressed(const LabelKeyPress& press);

protected:
    ~LabelView() = default;

private:
    Label& owner_;
    bool pressed_ = false;  // the left button went down over the label and is still down
};

// The view is owned through the label (Widget), as every control's is.
LabelView* NewLabelView(Label& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail
