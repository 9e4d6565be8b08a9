#include "platform/ui/panel.h"

#include "platform/ui/windows/win32_widget.h"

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
        switch (message) {
        case WM_SIZE:
            // A docked panel grows with a maximised window, and its own docked children with it.
            detail::ChildrenFollow(Hwnd());
            return 0;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
            SetBkColor(reinterpret_cast<HDC>(wParam), detail::kWindowColour);
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        case WM_PRINTCLIENT: {
            RECT client{};
            GetClientRect(Hwnd(), &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            return 0;
        }
        default:
            return DefaultProc(message, wParam, lParam);
        }
    }
};

}  // namespace

// The view registers itself with the panel, which deletes it.
Panel::Panel(Widget* parent, const std::string& objectName) { new PanelView(*this, parent, objectName); }

}  // namespace platform::ui
