// The Win32 side of the controls, for the .cpp files of platform/ui/win32 and for the tests: the
// window behind each control or form, the placing of docked controls, the fonts, the text
// conversions and the drawing helpers. The public headers name none of this, so that the Qt
// implementation can stand behind them on Linux.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/cursor_shape.h"
#include "platform/ui/dock.h"
#include "platform/ui/widget.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::detail {

// Window classes registered by the Application.
inline constexpr const wchar_t* kFormClass = L"PlatformUiForm";
inline constexpr const wchar_t* kPanelClass = L"PlatformUiPanel";
inline constexpr const wchar_t* kPaintedClass = L"PlatformUiPainted";
inline constexpr const wchar_t* kWakerClass = L"PlatformUiWaker";

// The one background every container of the design paints: white, as the window is designed.
inline constexpr COLORREF kWindowColour = RGB(255, 255, 255);

// Every window behind a control or a form is owned by a Peer, which ties it to its owner both
// ways. The owner deletes the peer, and the peer destroys its window. When the window goes first
// (with a parent destroyed before its child), the peer only forgets it: the owner keeps a valid
// peer whose calls do nothing.
//
// Messages reach OnMessage once the window is created and attached; the peer is detached before
// its window is destroyed, so that no message reaches an owner that is already half gone.
class Peer {
public:
    Peer(Widget& owner, const std::string& objectName);
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    static Peer& Of(const Widget& widget) { return *widget.peer_; }
    // The peer attached to `hwnd`; null for a window that is not ours.
    static Peer* FromHwnd(HWND hwnd);

    Widget& Owner() const { return owner_; }
    HWND Hwnd() const { return hwnd_; }
    const std::string& ObjectName() const { return objectName_; }

    // Where the shell placed the control, in logical pixels of the parent's designed client area.
    RECT designed{};
    bool hasDesigned = false;
    // Where the control was last put (logical pixels) and the device rectangle that made: while it
    // stays there, its bounds read back as they were given, free of rounding at any density.
    RECT placed{};
    RECT placedDevice{};
    bool hasPlaced = false;
    Dock dock = Dock::None;
    CursorShape cursor = CursorShape::Arrow;
    std::string accessibleName;

    // Tab and Shift+Tab stop here when it is visible and enabled.
    virtual bool TakesTabFocus() const { return false; }
    // The focus arrived from the keyboard (Tab) or from the program (Control::SetFocus).
    virtual void FocusedFromKeyboard() {}
    // The parent's client area changed size: docked controls follow it.
    virtual void FollowParent();
    // Forms are top-level; everything else is a control.
    virtual bool IsForm() const { return false; }
    // The client height a form was designed for (logical pixels); none for a control.
    virtual std::optional<int> DesignedClientHeight() const { return std::nullopt; }
    // The density a form lays its controls out at (dots per inch); none for a control.
    virtual std::optional<int> FormDpi() const { return std::nullopt; }
    // The form moved to a screen of another density and placed the control anew: what depends on
    // the density (fonts, images, frames) follows. A system control takes the default font anew.
    virtual void DpiChanged();
    // A form gives the focus back to this child when it is shown or activated again.
    virtual void RememberFocus(HWND child) { (void)child; }
    // Alt+key: a control whose mnemonic is the key's character answers it as a click; true when
    // one did.
    virtual bool PressMnemonic(UINT virtualKey) {
        (void)virtualKey;
        return false;
    }
    // False for a control whose window text is not shown (a picture, a bar, a panel): its window
    // text then carries its accessible name, as screen readers read it there.
    virtual bool ShowsOwnText() const { return true; }
    // Draws the control's content onto `dc` at its own client coordinates (device pixels); only
    // the controls painted by this library draw anything. Used to show what lies beneath a control
    // that is transparent in places.
    virtual void DrawContent(HDC dc, SIZE size);
    // A notification a child sent its parent (WM_COMMAND, WM_CTLCOLOR*), handed back to the child;
    // true when it was handled and `result` is the answer.
    virtual bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    // Creates the window of a class registered by the Application, or of a system class (then
    // subclassed), as a child of `parent`'s window, or top-level without a parent; then attaches.
    void CreateOwnWindow(const wchar_t* className, DWORD style, DWORD exStyle, Widget* parent);
    void CreateSystemWindow(const wchar_t* className, DWORD style, DWORD exStyle, Widget* parent);

    // The message handler of the control; unhandled messages go to DefaultProc.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Detaches the peer and destroys its window now, before the owner's remains are torn down.
    void DestroyNow();

private:
    friend LRESULT CALLBACK OwnWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK SystemWindowProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // Whose window procedure a peer's window runs: its own class's, or a system control's that the
    // peer subclasses.
    enum class Procedure { kOwn, kSubclassed };
    void Attach(HWND hwnd, Procedure procedure);
    void Detach();
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    Widget& owner_;
    std::string objectName_;
    HWND hwnd_ = nullptr;
    bool subclassed_ = false;
};

// A control drawn by this library rather than by a system class. It paints through an off-screen
// bitmap, so that nothing flickers, and what it draws is also reachable through DrawContent for the
// transparent controls above it.
class PaintedPeer : public Peer {
public:
    using Peer::Peer;
    void DrawContent(HDC dc, SIZE size) override;
    void DpiChanged() override { Repaint(); }

protected:
    void CreatePainted(Widget* parent, DWORD style = 0);
    // Draws the control in its own client coordinates (device pixels).
    virtual void Draw(HDC dc, SIZE size) = 0;
    // An opaque control covers its whole area; any other has what lies beneath it drawn first.
    virtual bool Opaque() const { return false; }
    // Asks for a paint; Windows folds those asked before the next paint into one.
    void Repaint();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PaintInto(HDC target);
};

LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SystemWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR data);

// The window a control or form is drawn by; null once it is gone.
HWND HwndOf(const Widget& widget);
// The window a new control goes into; none for a form.
HWND ParentHwndOf(Widget* parent);

// Every live peer, in tab order (creation order, rearranged by Form::SetTabOrder).
std::vector<Peer*>& TabChain();
// Moves the focus to the next (Tab) or previous (Shift+Tab) control of `form` that takes it from
// Tab, after the control that has it; true when one took it.
enum class TabDirection { kForward, kBackward };
bool MoveFocus(HWND form, TabDirection direction);

// Application state the controls consult.
// True while the wait cursor is shown over every window.
bool IsBusy();
// Sets the cursor `peer` shows for a WM_SETCURSOR; false to leave it to the window's class.
bool SetCursorFor(const Peer& peer, LPARAM hitTest);
// A form was hidden or destroyed; when no other form is left on screen, Application::Run returns.
void FormClosed(HWND form);
// Registers the window classes once (the Application does it first; tests may create controls
// only after that).
void RegisterClasses();

// Pixels: the shell's coordinates are pixels of a 96 DPI screen; each form scales them to the
// density of the screen it is on (starting at the system's), and its controls with it.
int SystemDpi();
// The density the screen under `hwnd` has, as the system reports it for that window.
int ScreenDpiOf(HWND hwnd);
// The density the form that `hwnd` lies in lays out at; the system's for a window of no form.
int DpiOf(HWND hwnd);
int ToDevice(HWND hwnd, int logical);
int FromDevice(HWND hwnd, int device);
// The outer size of a window of `style` whose client area is `client`, at `dpi`.
SIZE OuterSizeAt(SIZE client, DWORD style, DWORD exStyle, int dpi);
// Every control of `form` placed anew at its designed bounds at the form's density, then told of
// the change (Peer::DpiChanged), parents before their children.
void RelayoutAtDpi(HWND form);

// Moves `peer`'s window to `bounds` (logical pixels within its parent).
void PlaceWindow(Peer& peer, const RECT& bounds);
// Records where the shell placed the control and moves it there (then where its dock puts it).
void SetDesignedBounds(Peer& peer, const RECT& bounds);
// Moves a docked control to where its dock puts it within its parent's current client area.
void PlaceDocked(Peer& peer);
// Lets every direct child of `container` follow its new size.
void ChildrenFollow(HWND container);
// A window's place within its parent's client area, and its size, in device pixels.
RECT DeviceBoundsOf(HWND hwnd);

// Fonts.
// Tahoma (or its stand-in) at `charHeight` logical pixels, or at the largest size whose cell
// (tmHeight) is at most `cellHeight` when that is positive, scaled to `dpi`. Cached; never destroy
// the result.
HFONT FontOf(int dpi, int charHeight, int cellHeight, bool bold, bool underline);
// The program's default font: 11-pixel characters at `dpi`.
HFONT DefaultFont(int dpi);

// Text. Qt reads invalid UTF-8 as U+FFFD; so does the window here.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
std::wstring WindowText(HWND hwnd);

// Drawing.
// Paints what lies beneath `peer`'s window: its parent's background and the painted siblings below
// it, in its own client coordinates; a control with transparent parts draws this first.
void PaintBeneath(const Peer& peer, HDC dc);
// A container's answer to the messages that ask for its white background: the colour behind a
// child (around a button, behind a read-only box's margins) and a print of its client area. True
// when `message` was one of them and `result` is the answer.
bool AnswerWhiteBackground(HWND container, UINT message, WPARAM wParam, LRESULT& result);
// Fills a frame one logical pixel wide (at `hwnd`'s density) just inside `bounds`.
void FillFrame(HWND hwnd, HDC dc, const RECT& bounds, COLORREF colour);

inline constexpr COLORREF ColorRefOf(Rgb colour) { return RGB(colour.r, colour.g, colour.b); }

// Images, decoded by WIC into 32-bit premultiplied BGRA, top row first.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    bool Empty() const { return width <= 0 || height <= 0; }
};
// The bytes of `path`: ":/images/x.png" is the executable's RCDATA resource IMAGES_X_PNG (the path
// upper-cased, every character but letters and digits made "_"), any other path a file.
std::optional<std::string> ReadImageBytes(const std::string& path);
std::optional<Bitmap> DecodeImage(std::string_view bytes);
std::optional<Bitmap> LoadImageAt(const std::string& path);
Bitmap Scaled(const Bitmap& source, int width, int height);
// A DIB section holding `bitmap`, ready for AlphaBlend; the caller deletes it.
HBITMAP ToDib(const Bitmap& bitmap);
// An icon of `bitmap`'s size; the caller destroys it.
HICON ToIcon(const Bitmap& bitmap);

// Tooltips. A tooltip for the whole of `hwnd` whose text is asked for each time it shows:
// TTN_GETDISPINFOW reaches `hwnd` as WM_NOTIFY, answered by AnswerToolTip. The caller destroys it.
HWND NewToolTip(HWND hwnd);
// True when `lParam` of a WM_NOTIFY is the tooltip asking for its text; the answer is `text`,
// kept in `storage` while the tooltip shows it (an empty text shows no tooltip).
bool AnswerToolTip(LPARAM lParam, const std::string& text, std::wstring& storage);

// Accessibility: the name a screen reader gives `peer`'s window.
void ExposeAccessibleName(Peer& peer);

}  // namespace platform::ui::detail

namespace platform::ui {
using detail::HwndOf;
}  // namespace platform::ui
