// What screen readers are told about the controls, beyond what the system classes tell them.
#include "platform/ui/win32/win32_widget.h"

#include <oleacc.h>

namespace platform::ui::detail {
namespace {

// Annotates a window's accessible properties for the system's own accessibility proxy; null where
// the system offers no such service. Made for each use: names are set a few times in a run, and no
// COM object outlives the application's COM apartment.
IAccPropServices* NewPropertyService() {
    IAccPropServices* service = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&service))))
        return nullptr;
    return service;
}

}  // namespace

// A control that shows no text of its own (a progress bar, a picture, a panel) is named by its
// window text, which the system proxy reads; every control is also annotated with the name, so
// that an edit box or a list is called what it is rather than by its contents.
void ExposeAccessibleName(Peer& peer) {
    const HWND hwnd = peer.Hwnd();
    if (hwnd == nullptr) return;
    const std::wstring name = Widen(peer.accessibleName);
    if (!peer.ShowsOwnText()) SetWindowTextW(hwnd, name.c_str());
    IAccPropServices* service = NewPropertyService();
    if (service == nullptr) return;
    if (name.empty()) {
        MSAAPROPID property = PROPID_ACC_NAME;
        service->ClearHwndProps(hwnd, OBJID_CLIENT, CHILDID_SELF, &property, 1);
    } else {
        service->SetHwndPropStr(hwnd, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
    }
    service->Release();
}

}  // namespace platform::ui::detail
