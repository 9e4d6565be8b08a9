#include "platform/ui/panel.h"

#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

class PanelView : public detail::Peer {
public:
    PanelView(Panel& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName) {
        CreateOwnWindow(detail::kPanelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent);
    }

    bool ShowsOwnText() const override { return false; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SIZE) {
            // A docked panel grows with a maximised window, and its own docked children with it.
            detail::ChildrenFollow(Hwnd());
            return 0;
        }
        LRESULT result = 0;
        if (detail::AnswerWhiteBackground(Hwnd(), message, wParam, result)) return result;
        return DefaultProc(message, wParam, lParam);
    }
};

}  // namespace

// The view registers itself with the panel, which deletes it.
Panel::Panel(Widget* parent, const std::string& objectName) { new PanelView(*this, parent, objectName); }

}  // namespace platform::ui
