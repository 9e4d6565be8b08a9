/*
 * Keeps a top-level window at its designed client size unless it is maximised or full screen.
 * `designed_` is the shared state: SetClientSize writes it, and ApplySizeConstraint turns it into
 * a fixed size or a mere minimum whenever the window state changes. Qt's events drive the rest:
 * showing can centre the window, a resize places the docked children again, and a close asks
 * OnCloseQuery.
 */
#include "platform/ui/form.h"

#include "platform/ui/dock.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPalette>
#include <QScreen>

namespace platform::ui {

Form::Form(const std::string& objectName)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QString::fromStdString(objectName));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    SetClientSize(designed_.width(), designed_.height());
}

void Form::SetCaption(const std::string& utf8) { setWindowTitle(QString::fromStdString(utf8)); }

std::string Form::Caption() const { return windowTitle().toStdString(); }

void Form::SetClientSize(int width, int height) {
    designed_ = QSize(width, height);
    detail::SetDesignedClientSize(*this, width, height);
    ApplySizeConstraint();
}

void Form::SetIcon(const std::string& path) { setWindowIcon(QIcon(QString::fromStdString(path))); }

void Form::Show() { show(); }

void Form::ShowMaximized() {
    // Lift the fixed size first: a window manager will not maximise a window that cannot grow.
    setMinimumSize(designed_);
    // ApplySizeConstraint could still see the normal state at this point and fix the size again,
    // so the limits are lifted directly.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    showMaximized();
}

void Form::ShowNormal() { showNormal(); }

void Form::Close() { close(); }

void Form::ApplySizeConstraint() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        setMinimumSize(designed_);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(designed_);
    }
}

void Form::CentreOnScreen() {
    const QScreen* target = screen();
    if (target == nullptr) return;
    const QRect area = target->availableGeometry();
    // In an available area of 1920x1040 at (0, 0), an 800x600 window goes to (560, 220).
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void Form::showEvent(QShowEvent* event) {
    // Runs before the window is mapped, so it appears in its final place.
    if (!centred_ && !isMaximized()) {
        // Never cleared, so a window hidden and shown again is not centred a second time.
        centred_ = true;
        CentreOnScreen();
    }
    QWidget::showEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
    if (OnCloseQuery && !OnCloseQuery())
        event->ignore();
    else
        event->accept();
}

void Form::changeEvent(QEvent* event) {
    // Qt sends this event after the state has changed, so windowState() already gives the new one.
    if (event->type() == QEvent::WindowStateChange) ApplySizeConstraint();
    QWidget::changeEvent(event);
}

void Form::resizeEvent(QResizeEvent* event) {
    detail::PlaceDockedChildren(*this);
    QWidget::resizeEvent(event);
}

}  // namespace platform::ui
