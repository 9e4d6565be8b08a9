#include "platform/ui/label.h"

#include "platform/ui/mnemonic.h"
#include "platform/ui/qt_widget.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform::ui {

class Label::View : public QWidget, public detail::Peer {
public:
    View(Label& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName), owner_(owner) {
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);  // OnMouseMove fires without a button held
        UpdateFont();
    }

    void SetText(const QString& text) {
        text_ = text;
        UpdateShown();
        if (QAccessible::isActive()) {
            // A named label reports its text as its value, an unnamed one as its name.
            if (accessibleName().isEmpty()) {
                QAccessibleEvent changed(this, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&changed);
            } else {
                QAccessibleValueChangeEvent changed(this, shown_);
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
    const QString& Text() const { return text_; }
    const QString& Shown() const { return shown_; }

    void SetLink(bool link) {
        link_ = link;
        setFocusPolicy(link ? Qt::TabFocus : Qt::NoFocus);
        update();
    }
    bool IsLink() const { return link_; }

    // Runs OnClick, as a click on the label does.
    void Activate() {
        if (owner_.OnClick) owner_.OnClick(owner_);
    }

    class Accessible;
    QAccessibleInterface* MakeAccessible() override;

    void SetShowAccelChar(bool show) {
        showAccelChar_ = show;
        UpdateShown();
    }

    void UpdateFont() {
        QFont font = detail::DefaultFont();
        font.setBold(bold);
        font.setUnderline(underline);
        font.setPixelSize(cellHeight > 0 ? detail::PixelSizeForCellHeight(font, cellHeight) : charHeight);
        setFont(font);
        cell_ = detail::CellMetricsOf(font);
        AutoSize();
        update();
    }

    void AutoSize() {
        const QFontMetrics metrics(font());
        const QSize size(metrics.horizontalAdvance(shown_), cell_.Height());
        // Keep the designed record in step so that a later relayout does not restore an old size.
        detail::SetDesignedBounds(*this, QRect(pos(), size));
    }

    bool bold = false;
    bool underline = false;
    int charHeight = 11;
    int cellHeight = 0;  // when set, takes precedence over charHeight
    Rgb color;
    bool transparent = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The text as drawn and its underlined character, worked out once per change of the text.
    void UpdateShown() {
        underlineAt_ = -1;
        underlineLength_ = 0;
        if (showAccelChar_) {
            const detail::MnemonicText parsed = detail::ParseMnemonic(text_.toStdU16String());
            shown_ = QString::fromStdU16String(parsed.shown);
            underlineAt_ = parsed.underlineAt;
            underlineLength_ = parsed.underlineLength;
        } else {
            shown_ = text_;
        }
        AutoSize();
        update();
    }

    Label& owner_;
    QString text_;
    QString shown_;
    qsizetype underlineAt_ = -1;
    qsizetype underlineLength_ = 0;
    bool showAccelChar_ = true;
    detail::CellMetrics cell_;  // of the current font: the label's height and the baseline's place
    bool pressed_ = false;
    bool link_ = false;
};

class Label::View::Accessible : public detail::AccessibleControl {
public:
    explicit Accessible(Label::View& view)
        : AccessibleControl(&view, view.IsLink() ? QAccessible::Link : QAccessible::StaticText), view_(view) {}

    QAccessible::Role role() const override { return view_.IsLink() ? QAccessible::Link : QAccessible::StaticText; }

    QAccessible::State state() const override {
        QAccessible::State state = AccessibleControl::state();
        state.linked = view_.IsLink();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        const QString named = view_.accessibleName();
        if (kind == QAccessible::Name) return named.isEmpty() ? view_.Shown() : named;
        if (kind == QAccessible::Value) return view_.Shown();
        return AccessibleControl::text(kind);
    }

    QStringList actionNames() const override {
        QStringList names = AccessibleControl::actionNames();
        if (view_.IsLink()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (view_.IsLink() && action == pressAction())
            view_.Activate();
        else
            AccessibleControl::doAction(action);
    }

private:
    Label::View& view_;
};

QAccessibleInterface* Label::View::MakeAccessible() { return new Accessible(*this); }

// The baseline lies a cell ascent below the top, as Windows places it: the room above the capitals
// is the face's internal leading, and descenders end inside the label.
void Label::View::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!transparent) painter.fillRect(rect(), palette().window());

    const QColor pen(color.r, color.g, color.b);
    painter.setFont(font());
    painter.setPen(pen);
    painter.drawText(0, cell_.ascent, shown_);
    if (link_ && hasFocus()) {
        // A dotted frame in the link's colour, as links show the focus on Windows; drawn only
        // while focused, so an unfocused link looks as it always has.
        detail::FillFrame(painter, rect(), QBrush(pen, Qt::Dense4Pattern));
    }
    if (underlineAt_ < 0) return;

    // Qt draws mnemonic underlines only for buddies and shortcuts, so draw this one by hand,
    // exactly under the advance of the marked character.
    const QFontMetrics metrics(font());
    const int left = metrics.horizontalAdvance(shown_.left(underlineAt_));
    const int width = metrics.horizontalAdvance(shown_.mid(underlineAt_, underlineLength_));
    const int thickness = std::max(1, metrics.lineWidth());
    const int top = std::min(cell_.ascent + std::max(1, metrics.underlinePos()), height() - thickness);
    painter.fillRect(left, top, width, thickness, pen);
}

void Label::View::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void Label::View::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and release of the left button, both over the label.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    if (click && owner_.OnClick) owner_.OnClick(owner_);
}

void Label::View::mouseMoveEvent(QMouseEvent*) {
    if (owner_.OnMouseMove) owner_.OnMouseMove(owner_);
}

void Label::View::leaveEvent(QEvent*) {
    if (owner_.OnMouseLeave) owner_.OnMouseLeave(owner_);
}

void Label::View::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (link_ && activates && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) Activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

Label::Label(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

void Label::SetText(const std::string& utf8) { view_->SetText(QString::fromStdString(utf8)); }

std::string Label::Text() const { return view_->Text().toStdString(); }

void Label::SetBold(bool bold) {
    view_->bold = bold;
    view_->UpdateFont();
}

bool Label::Bold() const { return view_->bold; }

void Label::SetCharHeight(int pixels) {
    view_->charHeight = std::max(1, pixels);
    view_->cellHeight = 0;
    view_->UpdateFont();
}

void Label::SetCellHeight(int pixels) {
    view_->cellHeight = std::max(1, pixels);
    view_->UpdateFont();
}

void Label::SetUnderline(bool underline) {
    view_->underline = underline;
    view_->UpdateFont();
}

void Label::SetColor(int r, int g, int b) {
    view_->color = {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    view_->update();
}

Rgb Label::Color() const { return view_->color; }

void Label::SetTransparent(bool transparent) {
    view_->transparent = transparent;
    view_->update();
}

void Label::SetShowAccelChar(bool show) { view_->SetShowAccelChar(show); }

void Label::SetLink(bool link) { view_->SetLink(link); }

bool Label::IsLink() const { return view_->IsLink(); }

void Label::SetBounds(int left, int top, int width, int height) {
    Control::SetBounds(left, top, width, height);
    view_->AutoSize();
}

}  // namespace platform::ui
