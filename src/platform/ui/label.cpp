#include "platform/ui/label.h"

#include "platform/ui/fonts.h"
#include "platform/ui/mnemonic.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform::ui {

Label::Label(QWidget* parent, const std::string& objectName) : Control<QWidget>(parent, objectName) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);  // OnMouseMove fires without a button held
    UpdateFont();
}

void Label::SetText(const std::string& utf8) {
    text_ = QString::fromStdString(utf8);
    AutoSize();
    update();
}

std::string Label::Text() const { return text_.toStdString(); }

void Label::SetBold(bool bold) {
    bold_ = bold;
    UpdateFont();
}

void Label::SetCharHeight(int pixels) {
    charHeight_ = std::max(1, pixels);
    cellHeight_ = 0;
    UpdateFont();
}

void Label::SetCellHeight(int pixels) {
    cellHeight_ = std::max(1, pixels);
    UpdateFont();
}

void Label::SetUnderline(bool underline) {
    underline_ = underline;
    UpdateFont();
}

void Label::SetColor(int r, int g, int b) {
    color_ = {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    update();
}

void Label::SetTransparent(bool transparent) {
    transparent_ = transparent;
    update();
}

void Label::SetShowAccelChar(bool show) {
    showAccelChar_ = show;
    AutoSize();
    update();
}

void Label::SetBounds(int left, int top, int width, int height) {
    Control::SetBounds(left, top, width, height);
    AutoSize();
}

QString Label::Shown() const { return showAccelChar_ ? detail::ParseMnemonic(text_).shown : text_; }

void Label::UpdateFont() {
    QFont font = DefaultFont();
    font.setBold(bold_);
    font.setUnderline(underline_);
    font.setPixelSize(cellHeight_ > 0 ? PixelSizeForCellHeight(font, cellHeight_) : charHeight_);
    setFont(font);
    cell_ = CellMetricsOf(font);
    AutoSize();
    update();
}

void Label::AutoSize() {
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(Shown()), cell_.Height());
    // Keep the designed record in step so that a later relayout does not restore an old size.
    detail::SetDesignedBounds(*this, QRect(pos(), size));
}

// The baseline lies a cell ascent below the top, as Windows places it: the room above the capitals
// is the face's internal leading, and descenders end inside the label.
void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!transparent_) painter.fillRect(rect(), palette().window());

    const QFontMetrics metrics(font());
    const QColor color(color_.r, color_.g, color_.b);
    painter.setFont(font());
    painter.setPen(color);
    if (!showAccelChar_) {
        painter.drawText(0, cell_.ascent, text_);
        return;
    }
    const detail::MnemonicText parsed = detail::ParseMnemonic(text_);
    painter.drawText(0, cell_.ascent, parsed.shown);
    if (parsed.underlineAt < 0) return;

    // Qt draws mnemonic underlines only for buddies and shortcuts, so draw this one by hand,
    // exactly under the advance of the marked character.
    const int left = metrics.horizontalAdvance(parsed.shown.left(parsed.underlineAt));
    const int width = metrics.horizontalAdvance(parsed.shown.mid(parsed.underlineAt, parsed.underlineLength));
    const int thickness = std::max(1, metrics.lineWidth());
    const int top = std::min(cell_.ascent + std::max(1, metrics.underlinePos()), height() - thickness);
    painter.fillRect(left, top, width, thickness, color);
}

void Label::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and release of the left button, both over the label.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    if (click && OnClick) OnClick(*this);
}

void Label::mouseMoveEvent(QMouseEvent*) {
    if (OnMouseMove) OnMouseMove(*this);
}

void Label::leaveEvent(QEvent*) {
    if (OnMouseLeave) OnMouseLeave(*this);
}

}  // namespace platform::ui
