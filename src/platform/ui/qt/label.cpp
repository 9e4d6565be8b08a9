#include "platform/ui/label.h"
#include "platform/ui/label_view.h"
#include "platform/ui/qt/qt_widget.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace platform::ui {
namespace {

class LabelWidget : public QWidget, public detail::Peer, public detail::LabelView {
public:
    LabelWidget(Label& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName), LabelView(owner) {
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);  // OnMouseMove fires without a button held
        FontChanged();
    }

    void ShownChanged() override {
        shown_ = QString::fromStdU16String(shown.shown);
        Fit();
        update();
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
    const QString& Shown() const { return shown_; }

    void LinkChanged() override {
        setFocusPolicy(link ? Qt::TabFocus : Qt::NoFocus);
        update();
    }

    void Repaint() override { update(); }

    class Accessible;
    QAccessibleInterface* MakeAccessible() override;

    void FontChanged() override {
        QFont font = detail::DefaultFont();
        font.setBold(look.bold);
        font.setUnderline(look.underline);
        font.setPixelSize(look.cellHeight > 0 ? detail::PixelSizeForCellHeight(font, look.cellHeight)
                                              : look.charHeight);
        setFont(font);
        cell_ = detail::CellMetricsOf(font);
        Fit();
        update();
    }

    void Fit() override {
        const QFontMetrics metrics(font());
        const QSize size(metrics.horizontalAdvance(shown_), cell_.Height());
        // Keep the designed record in step so that a later relayout does not restore an old size.
        detail::SetDesignedBounds(*this, QRect(pos(), size));
    }

    bool WhollyInParent() const override {
        const QWidget* parent = parentWidget();
        return parent == nullptr || parent->rect().contains(geometry());
    }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString shown_;             // what is drawn, as Qt draws it
    detail::CellMetrics cell_;  // of the current font: the label's height and the baseline's place
};

class LabelWidget::Accessible : public detail::AccessibleControl {
public:
    explicit Accessible(LabelWidget& view)
        : AccessibleControl(&view, view.link ? QAccessible::Link : QAccessible::StaticText), view_(view) {}

    QAccessible::Role role() const override { return view_.link ? QAccessible::Link : QAccessible::StaticText; }

    QAccessible::State state() const override {
        QAccessible::State state = AccessibleControl::state();
        state.linked = view_.link;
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
        if (view_.link) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (view_.link && action == pressAction())
            view_.Clicked();
        else
            AccessibleControl::doAction(action);
    }

private:
    LabelWidget& view_;
};

QAccessibleInterface* LabelWidget::MakeAccessible() { return new Accessible(*this); }

// A label cut off at its parent's edge shows its whole text as a tooltip; one wholly in view, none.
bool LabelWidget::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const std::string tip = static_cast<const Label&>(Owner()).ToolTip();
    if (tip.empty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(tip), this);
    }
    return true;
}

// The baseline lies a cell ascent below the top, as Windows places it: the room above the capitals
// is the face's internal leading, and descenders end inside the label.
void LabelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!look.transparent) painter.fillRect(rect(), palette().window());

    const QColor pen = detail::QColorOf(look.color);
    painter.setFont(font());
    painter.setPen(pen);
    painter.drawText(0, cell_.ascent, shown_);
    if (link && hasFocus()) {
        // A dotted frame in the link's colour, as links show the focus on Windows; drawn only
        // while focused, so an unfocused link looks as it always has.
        detail::FillFrame(painter, rect(), QBrush(pen, Qt::Dense4Pattern));
    }
    if (shown.underlineAt < 0) return;

    // Qt draws mnemonic underlines only for buddies and shortcuts, so draw this one by hand,
    // exactly under the advance of the marked character.
    const QFontMetrics metrics(font());
    const int left = metrics.horizontalAdvance(shown_.left(shown.underlineAt));
    const int width = metrics.horizontalAdvance(shown_.mid(shown.underlineAt, shown.underlineLength));
    const int thickness = std::max(1, metrics.lineWidth());
    const int top = std::min(cell_.ascent + std::max(1, metrics.underlinePos()), height() - thickness);
    painter.fillRect(left, top, width, thickness, pen);
}

void LabelWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ButtonPressed();
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ButtonReleased(rect().contains(event->position().toPoint()))) Clicked();
}

void LabelWidget::mouseMoveEvent(QMouseEvent*) { MouseMoved(); }

void LabelWidget::leaveEvent(QEvent*) { MouseLeft(); }

void LabelWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    detail::LabelKeyPress press;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) press.key = detail::LabelKey::Enter;
    if (key == Qt::Key_Space) press.key = detail::LabelKey::Space;
    press.modified = (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
    press.repeated = event->isAutoRepeat();
    if (!KeyPressed(press)) QWidget::keyPressEvent(event);
}

}  // namespace

namespace detail {

// The widget registers itself with the label, which deletes it.
LabelView* NewLabelView(Label& owner, Widget* parent, const std::string& objectName) {
    return new LabelWidget(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui
