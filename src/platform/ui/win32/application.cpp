#include "platform/ui/application.h"

#include "platform/ui/fonts.h"
#include "platform/ui/win32/win32_widget.h"

#include <commctrl.h>
#include <objbase.h>
#include <shobjidl.h>

#include <atomic>
#include <optional>
#include <vector>

namespace platform::ui {
namespace {

// One message per burst of wakes; its lParam is the waker's state.
constexpr UINT kWakeMessage = WM_APP + 1;

// The state a waker shares with the calls made through it.
struct WakeState {
    std::atomic<bool> pending{false};
    std::function<void()> onWake;
};

// The hidden window wakes are posted to; null while no application runs, so that a worker calling
// a waker after the application has gone posts nothing.
std::atomic<HWND> wakeWindow{nullptr};

// Run's state: how deeply it is entered, and a quit that a nested loop took from the queue and
// keeps for it.
int runDepth = 0;
std::optional<int> quitCode;

LRESULT CALLBACK WakeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kWakeMessage) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Cleared before the call, so that a wake asked for meanwhile posts a fresh message.
    auto* state = reinterpret_cast<WakeState*>(lParam);
    state->pending.store(false);
    state->onWake();
    return 0;
}

void RegisterWindowClass(const wchar_t* name, UINT style, WNDPROC procedure, HBRUSH background, HICON icon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

// The form that `hwnd` lies in, when it is one of ours.
HWND FormOf(HWND hwnd) {
    const HWND root = hwnd == nullptr ? nullptr : GetAncestor(hwnd, GA_ROOT);
    const detail::Peer* peer = detail::Peer::FromHwnd(root);
    return peer != nullptr && peer->IsForm() ? root : nullptr;
}

bool KeyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// Alt+key presses the control of the form whose mnemonic is that key.
bool PressMnemonic(HWND form, UINT virtualKey) {
    const std::vector<detail::Peer*> chain = detail::TabChain();
    for (detail::Peer* peer : chain) {
        const HWND hwnd = peer->Hwnd();
        if (hwnd == nullptr || GetAncestor(hwnd, GA_ROOT) != form) continue;
        if (peer->PressMnemonic(virtualKey)) return true;
    }
    return false;
}

// Keys the form handles before the control with the focus sees them: Tab and Shift+Tab move the
// focus along the form's tab order, Alt+key presses a button by its mnemonic.
bool PreTranslate(const MSG& message) {
    const HWND form = FormOf(message.hwnd);
    if (form == nullptr) return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !KeyDown(VK_CONTROL) && !KeyDown(VK_MENU)) {
        using detail::TabDirection;
        detail::MoveFocus(form, KeyDown(VK_SHIFT) ? TabDirection::kBackward : TabDirection::kForward);
        return true;
    }
    const bool altHeld = (message.lParam & (1 << 29)) != 0;
    if (message.message == WM_SYSKEYDOWN && altHeld && message.wParam != VK_MENU)
        return PressMnemonic(form, static_cast<UINT>(message.wParam));
    return false;
}

void Dispatch(const MSG& message) {
    if (PreTranslate(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Handles what is pending; false when a quit was taken from the queue (it is kept for Run).
bool DispatchPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode = static_cast<int>(message.wParam);
            return false;
        }
        Dispatch(message);
    }
    return true;
}

bool AnyFormShown(HWND except) {
    for (const detail::Peer* peer : detail::TabChain()) {
        const HWND hwnd = peer->Hwnd();
        if (peer->IsForm() && hwnd != nullptr && hwnd != except && IsWindowVisible(hwnd)) return true;
    }
    return false;
}

}  // namespace

struct Application::Toolkit {
    HWND wakeWindow = nullptr;
    bool comInitialised = false;
    // Every waker's state lives as long as the window its messages go to.
    std::vector<std::shared_ptr<WakeState>> wakers;
    std::string title;
};

std::string Application::MissingDisplay() { return {}; }

Application::Application(int&, char**) : toolkit_(std::make_unique<Toolkit>()) {
    // Apartment-threaded COM on the UI thread: the shell's ShellExecute and the image decoder
    // need it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    toolkit_->comInitialised = SUCCEEDED(com);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    detail::RegisterClasses();
    LoadFonts();
    toolkit_->wakeWindow = CreateWindowExW(0, detail::kWakerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
    wakeWindow.store(toolkit_->wakeWindow);
}

Application::~Application() {
    wakeWindow.store(nullptr);
    if (toolkit_->wakeWindow != nullptr) DestroyWindow(toolkit_->wakeWindow);
    if (toolkit_->comInitialised) CoUninitialize();
}

// A burst of calls posts only one message; a call made while the window is gone posts nothing.
std::function<void()> Application::MakeWaker(std::function<void()> onWake) {
    auto state = std::make_shared<WakeState>();
    state->onWake = std::move(onWake);
    toolkit_->wakers.push_back(state);
    return [state] {
        if (state->pending.exchange(true)) return;
        const HWND window = wakeWindow.load();
        if (window == nullptr || !PostMessageW(window, kWakeMessage, 0, reinterpret_cast<LPARAM>(state.get())))
            state->pending.store(false);
    };
}

void Application::SetTitle(const std::string& utf8) { toolkit_->title = utf8; }

std::string Application::Title() const { return toolkit_->title; }

// The taskbar groups the program's windows under this identity rather than the executable's path.
void Application::SetDesktopEntry(const std::string& name) {
    SetCurrentProcessExplicitAppUserModelID(detail::Widen(name).c_str());
}

int Application::Run() {
    if (!AnyFormShown(nullptr)) return 0;
    ++runDepth;
    int code = 0;
    while (true) {
        if (quitCode) {
            code = *quitCode;
            quitCode.reset();
            break;
        }
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            code = static_cast<int>(message.wParam);
            break;
        }
        Dispatch(message);
    }
    --runDepth;
    return code;
}

void Application::ProcessMessages() { DispatchPending(); }

// MWMO_INPUTAVAILABLE returns at once for messages that arrived before the wait, even those an
// earlier peek has seen, where WaitMessage would sleep on them.
void Application::WaitForMessages() {
    if (quitCode) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchPending();
}

namespace detail {

void RegisterClasses() {
    static const bool registered = [] {
        // The executable's icon (resource 1) for every form, until one sets its own.
        const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        const auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterWindowClass(kFormClass, 0, &OwnWindowProc, white, icon);
        RegisterWindowClass(kPanelClass, 0, &OwnWindowProc, white, nullptr);
        // Painted controls scale their content with their size (a bar's fill, a stretched
        // image), so a resize repaints them whole.
        RegisterWindowClass(kPaintedClass, CS_HREDRAW | CS_VREDRAW, &OwnWindowProc, nullptr, nullptr);
        RegisterWindowClass(kWakerClass, 0, &WakeWindowProc, nullptr, nullptr);
        return true;
    }();
    (void)registered;
}

void FormClosed(HWND form) {
    if (runDepth > 0 && !AnyFormShown(form)) PostQuitMessage(0);
}

}  // namespace detail
}  // namespace platform::ui
