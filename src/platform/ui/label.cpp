/*
 * Holds the label's behaviour that does not depend on the toolkit. Setters write into the view's
 * fields, then call the view so that the backend measures, fits or paints: text and marker changes
 * go through UpdateShown, font changes through FontChanged, while colour changes only repaint. In
 * the other direction, the backend reports pointer and key input, which ends in the owner's
 * callbacks where they are set.
 */
#include "platform/ui/label.h"

#include "platform/text/decode.h"
#include "platform/ui/label_view.h"
#include "platform/ui/toolkit_text.h"

#include <algorithm>

namespace platform::ui {

namespace detail {

void LabelView::UpdateShown() {
    // The text is well-formed UTF-8 by now, so any decoder reads it as the toolkit does.
    std::u16string utf16 = DecodeToUtf16(text);
    if (showAccelChar) {
        shown = ParseMnemonic(utf16);
    } else {
        // Starting from a fresh value drops the mnemonic found in the previous text.
        shown = MnemonicText{};
        shown.shown = std::move(utf16);
    }
    ShownChanged();
}

void LabelView::ButtonPressed() { pressed_ = true; }

bool LabelView::ButtonReleased(bool over) {
    // Worked out before `pressed_` is cleared; a release with no press before it, or one after
    // PressLost, gives false.
    const bool click = pressed_ && over;
    pressed_ = false;
    return click;
}

void LabelView::PressLost() { pressed_ = false; }

void LabelView::Clicked() {
    if (owner_.OnClick) owner_.OnClick(owner_);
}

void LabelView::MouseMoved() {
    if (owner_.OnMouseMove) owner_.OnMouseMove(owner_);
}

void LabelView::MouseLeft() {
    if (owner_.OnMouseLeave) owner_.OnMouseLeave(owner_);
}

// A link answers Enter and Space, without modifiers, as it answers a click; a held key clicks once.
bool LabelView::KeyPressed(const LabelKeyPress& press) {
    if (!link || press.key == LabelKey::Other || press.modified) return false;
    // A repeat does not click but still counts as taken, so the result is true.
    if (!press.repeated) Clicked();
    return true;
}

}  // namespace detail

Label::Label(Widget* parent, const std::string& objectName) : view_(detail::NewLabelView(*this, parent, objectName)) {}

// Kept as the control gives it back, invalid bytes included, as the list keeps its lines.
void Label::SetText(const std::string& utf8) {
    view_->text = detail::ToolkitText(utf8);
    view_->UpdateShown();
}

std::string Label::Text() const { return view_->text; }

std::string Label::ToolTip() const {
    if (view_->shown.shown.empty() || view_->WhollyInParent()) return {};
    return EncodeUtf8(view_->shown.shown);
}

void Label::SetBold(bool bold) {
    view_->look.bold = bold;
    view_->FontChanged();
}

bool Label::Bold() const { return view_->look.bold; }

void Label::SetCharHeight(int pixels) {
    view_->look.charHeight = std::max(1, pixels);
    // A cell height that is set wins over the character height, so without this reset the new
    // value would have no effect after SetCellHeight.
    view_->look.cellHeight = 0;
    view_->FontChanged();
}

void Label::SetCellHeight(int pixels) {
    view_->look.cellHeight = std::max(1, pixels);
    view_->FontChanged();
}

void Label::SetUnderline(bool underline) {
    view_->look.underline = underline;
    view_->FontChanged();
}

void Label::SetColor(int r, int g, int b) {
    const Rgb color{std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    // Compared after clamping: SetColor(300, -5, 0) on a label already at (255, 0, 0) repaints
    // nothing.
    if (color == view_->look.color) return;
    view_->look.color = color;
    view_->Repaint();
}

Rgb Label::Color() const { return view_->look.color; }

void Label::SetTransparent(bool transparent) {
    view_->look.transparent = transparent;
    view_->Repaint();
}

void Label::SetShowAccelChar(bool show) {
    view_->showAccelChar = show;
    view_->UpdateShown();
}

void Label::SetLink(bool link) {
    view_->link = link;
    view_->LinkChanged();
}

bool Label::IsLink() const { return view_->link; }

void Label::SetBounds(int left, int top, int width, int height) {
    Control::SetBounds(left, top, width, height);
    // Fit comes last so that the text's own size replaces the width and height passed in.
    view_->Fit();
}

}  // namespace platform::ui
