// What the controls and the window have in common: each is drawn by a widget of the toolkit, which
// it owns and which lives in the implementation, out of the shell's sight.
#pragma once

namespace platform::ui {

namespace detail {
class Peer;
}

class Widget {
public:
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

protected:
    Widget() = default;
    // Deletes the toolkit's widget, and with it the widgets of any children still attached.
    virtual ~Widget();

private:
    friend class detail::Peer;
    detail::Peer* peer_ = nullptr;  // set while the toolkit's widget exists
};

}  // namespace platform::ui
