#include "platform/ui/form.h"

#include "platform/ui/qt/qt_widget.h"

#include <QCloseEvent>
#include <QIcon>
#include <QScreen>

namespace platform::ui {

class Form::View : public QWidget, public detail::Peer {
public:
    View(Form& owner, const std::string& objectName)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                               Qt::WindowCloseButtonHint),
          Peer(owner, *this, objectName),
          owner_(owner) {
        // Every role is set, so the controls inherit the design's light look whatever palette the
        // desktop gives the application, a dark one included.
        setPalette(detail::LightPalette());
        setAutoFillBackground(true);
        // The window is never smaller than designed and has no upper bound: X11 window managers
        // (Openbox, xfwm4 and others) offer maximise only to a window whose size hints let it
        // grow, and drop the button for a fixed-size one.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        SetClientSize(designed_);
    }

    void SetClientSize(QSize size) {
        designed_ = size;
        detail::SetDesignedClientSize(*this, size.width(), size.height());
        setMinimumSize(designed_);
        if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) resize(designed_);
    }

    QAccessibleInterface* MakeAccessible() override {
        return detail::NewAccessibleContainer(*this, QAccessible::Window);
    }

protected:
    void showEvent(QShowEvent* event) override {
        // Runs before the window is mapped, so it appears in its final place.
        if (!centred_ && !isMaximized()) {
            centred_ = true;
            CentreOnScreen();
        }
        QWidget::showEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        if (owner_.OnCloseQuery && !owner_.OnCloseQuery())
            event->ignore();
        else
            event->accept();
    }

    void resizeEvent(QResizeEvent* event) override {
        detail::PlaceDockedChildren(*this);
        QWidget::resizeEvent(event);
    }

private:
    void CentreOnScreen() {
        const QScreen* target = screen();
        if (target == nullptr) return;
        const QRect area = target->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    Form& owner_;
    QSize designed_{640, 480};
    bool centred_ = false;
};

Form::Form(const std::string& objectName) : view_(new View(*this, objectName)) {}

void Form::SetCaption(const std::string& utf8) { view_->setWindowTitle(QString::fromStdString(utf8)); }

std::string Form::Caption() const { return view_->windowTitle().toStdString(); }

void Form::SetClientSize(int width, int height) { view_->SetClientSize(QSize(width, height)); }

int Form::ClientWidth() const { return view_->width(); }

int Form::ClientHeight() const { return view_->height(); }

void Form::SetIcon(const std::string& path) { view_->setWindowIcon(QIcon(QString::fromStdString(path))); }

void Form::SetTabOrder(std::initializer_list<const Control*> controls) {
    const Control* previous = nullptr;
    for (const Control* control : controls) {
        if (previous != nullptr) QWidget::setTabOrder(&detail::WidgetOf(*previous), &detail::WidgetOf(*control));
        previous = control;
    }
}

void Form::Show() { view_->show(); }

void Form::ShowMaximized() { view_->showMaximized(); }

void Form::ShowNormal() { view_->showNormal(); }

bool Form::IsMaximized() const { return view_->isMaximized(); }

void Form::Close() { view_->close(); }

}  // namespace platform::ui
