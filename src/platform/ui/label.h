// A line of text that sizes itself to what it shows; also serves as a clickable link.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/control.h"
#include "platform/ui/fonts.h"

#include <QWidget>

#include <functional>
#include <string>

namespace platform::ui {

class Label : public Control<QWidget> {
public:
    Label(QWidget* parent, const std::string& objectName);

    void SetText(const std::string& utf8);
    std::string Text() const;

    void SetBold(bool bold);
    bool Bold() const { return bold_; }
    // Height of the characters in pixels (the font's pixel size).
    void SetCharHeight(int pixels);
    // Full line height in pixels (the font's cell height, CellMetricsOf); picks the largest font
    // size that fits.
    void SetCellHeight(int pixels);
    void SetUnderline(bool underline);
    void SetColor(int r, int g, int b);
    Rgb Color() const { return color_; }
    // A transparent label paints no background, so whatever lies beneath shows through.
    void SetTransparent(bool transparent);
    // When on (the default), "&x" underlines x and "&&" shows one ampersand.
    void SetShowAccelChar(bool show);

    // A label is always as large as its text (one cell high); only the position of the bounds
    // applies.
    void SetBounds(int left, int top, int width, int height);

    std::function<void(Label&)> OnClick;
    std::function<void(Label&)> OnMouseMove;
    std::function<void(Label&)> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString Shown() const;
    void UpdateFont();
    void AutoSize();

    QString text_;
    bool bold_ = false;
    bool underline_ = false;
    int charHeight_ = 11;
    int cellHeight_ = 0;  // when set, takes precedence over charHeight_
    CellMetrics cell_;    // of the current font: the label's height and the baseline's place
    Rgb color_;
    bool transparent_ = false;
    bool showAccelChar_ = true;
    bool pressed_ = false;
};

}  // namespace platform::ui
