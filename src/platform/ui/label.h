// A line of text that sizes itself to what it shows; also serves as a clickable link.
//
// To a screen reader a label is static text named by its text; one given an accessible name
// (Control::SetAccessibleName, for a field such as "Application name") offers its text as its value.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/control.h"

#include <functional>
#include <string>

namespace platform::ui {

namespace detail {
class LabelView;
}

class Label : public Control {
public:
    Label(Widget* parent, const std::string& objectName);

    void SetText(const std::string& utf8);
    std::string Text() const;

    void SetBold(bool bold);
    bool Bold() const;
    // Height of the characters in pixels (the font's pixel size).
    void SetCharHeight(int pixels);
    // Full line height in pixels (the font's cell height, as Windows measures it); picks the
    // largest font size that fits.
    void SetCellHeight(int pixels);
    void SetUnderline(bool underline);
    void SetColor(int r, int g, int b);
    Rgb Color() const;
    // A transparent label paints no background, so whatever lies beneath shows through.
    void SetTransparent(bool transparent);
    // When on (the default), "&x" underlines x and "&&" shows one ampersand.
    void SetShowAccelChar(bool show);
    // A link takes the focus from Tab, shows a focus frame while it has it, and answers Enter and
    // Space as it answers a click (OnClick); screen readers present it as a link.
    void SetLink(bool link);
    bool IsLink() const;

    // A label is always as large as its text (one cell high); only the position of the bounds
    // applies.
    void SetBounds(int left, int top, int width, int height);

    // The whole text, without its mnemonic marker, while the parent's edge cuts part of the label
    // off (the label is as wide as its text, so that is the only way its text is cut); empty while
    // the label is wholly in view. The pointer resting on a cut label shows this as its tooltip.
    std::string ToolTip() const;

    std::function<void(Label&)> OnClick;
    std::function<void(Label&)> OnMouseMove;
    std::function<void(Label&)> OnMouseLeave;

private:
    detail::LabelView* view_;  // owned through Widget
};

}  // namespace platform::ui
