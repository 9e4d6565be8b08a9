// The program's top-level window.
//
// It opens at the client size it was designed for and never becomes smaller; the title bar offers
// minimise and maximise. Maximised (or made larger by its border, which a window manager allows
// whenever it offers maximise), controls docked to the top or bottom edge follow the width and the
// others keep their places; restored, the window returns to the size it had before.
#pragma once

#include "platform/ui/control.h"
#include "platform/ui/widget.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace platform::ui {

class Form : public Widget {
public:
    explicit Form(const std::string& objectName);

    void SetCaption(const std::string& utf8);
    std::string Caption() const;
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    // Sets the window's icon from an image, for example ":/images/app.png".
    void SetIcon(const std::string& path);
    // Tab and Shift+Tab visit the controls in this order, among those that take the focus.
    void SetTabOrder(std::initializer_list<const Control*> controls);

    // Shows the window, centred on the screen the first time.
    void Show();
    void ShowMaximized();
    void ShowNormal();
    bool IsMaximized() const;
    // Asks the window to close, just as the user would (OnCloseQuery decides).
    void Close();

    // Asked when the window is about to close; returning false keeps it open.
    std::function<bool()> OnCloseQuery;

private:
    class View;
    View* view_;  // owned through Widget
};

}  // namespace platform::ui
