// The window at the screen's density, whatever it is (scripts/windows-test runs these at 96, 120,
// 144 and 192 DPI): every label shows its whole text and is no wider than it, the client area and
// the frames scale, and a move to a screen of another density lays everything out again.
#include <gmock/gmock.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/win32/win32_widget.h"
#include "window_fixture.h"
#include "window_layout.h"

namespace shelltest {
namespace {

using platform::ui::Widget;
using platform::ui::detail::HwndOf;
using platform::ui::detail::Peer;

int Scaled(int logical, int dpi) { return MulDiv(logical, dpi, 96); }

SIZE ClientSizeOf(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return {client.right, client.bottom};
}

// What a control draws, into a white bitmap `extra` pixels wider than the control itself, so that
// text that would run past the control's edge shows where it ends.
class Drawing {
public:
    Drawing(const Widget& widget, int extra) {
        const SIZE size = ClientSizeOf(HwndOf(widget));
        width = size.cx + extra;
        height = size.cy;
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const HDC dc = CreateCompatibleDC(nullptr);
        const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        Peer::Of(widget).DrawContent(dc, {width, height});
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        marked_.assign(pixels, pixels + static_cast<std::ptrdiff_t>(width) * height);
        for (std::uint32_t& pixel : marked_) pixel = (pixel & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    bool Marked(int x, int y) const { return marked_[static_cast<std::size_t>(y) * width + x] != 0; }

    int MarkedIn(int y) const {
        int count = 0;
        for (int x = 0; x < width; ++x) count += Marked(x, y) ? 1 : 0;
        return count;
    }

    // The last column marked in row `y`; -1 for an empty row.
    int RightIn(int y) const {
        for (int x = width - 1; x >= 0; --x)
            if (Marked(x, y)) return x;
        return -1;
    }

    int width = 0;
    int height = 0;

private:
    std::vector<std::uint32_t> marked_;
};

// Where a label's text ends, as drawn: its glyphs, and its underline apart.
struct TextInk {
    int glyphsRight = -1;
    int underlineRight = -1;
    int bottom = -1;
};

// An underline is a row marked without a gap from its first marked pixel to its last.
TextInk InkOf(const Drawing& drawing) {
    TextInk ink;
    for (int y = 0; y < drawing.height; ++y) {
        const int right = drawing.RightIn(y);
        if (right < 0) continue;
        ink.bottom = y;
        int left = 0;
        while (!drawing.Marked(left, y)) ++left;
        const bool line = right - left > 20 && drawing.MarkedIn(y) == right - left + 1;
        if (line)
            ink.underlineRight = std::max(ink.underlineRight, right);
        else
            ink.glyphsRight = std::max(ink.glyphsRight, right);
    }
    return ink;
}

class ScalingTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The panel's labels as a descriptor fills them, with descenders and a wide capital.
        window_->name.SetText("Pocket Weather & Maps");
        window_->description.SetText("Forecasts for five days, with radar maps (WQ)");
    }

    HWND Form() const { return HwndOf(*window_); }

    int DpiNow() const { return platform::ui::detail::DpiOf(Form()); }

    // Every label holds its whole text: nothing drawn past its right or bottom edge, and no more
    // than a few pixels of its width left over after the last glyph; a link's underline ends
    // where its text ends.
    void ExpectEveryLabelHoldsItsText() {
        const int dpi = DpiNow();
        const int slack = Scaled(3, dpi);
        for (const LabelLook& look : kLabels) {
            SCOPED_TRACE(std::string(look.name) + " at " + std::to_string(dpi) + " DPI");
            const Label& label = ControlNamed<Label>(*window_, look.name);
            const SIZE size = ClientSizeOf(HwndOf(label));
            const Drawing drawing(label, size.cx / 2 + 40);
            const TextInk ink = InkOf(drawing);
            ASSERT_GE(ink.glyphsRight, 0) << "no text drawn";
            EXPECT_LT(ink.glyphsRight, size.cx) << "the text runs past the label's edge";
            EXPECT_GE(ink.glyphsRight, size.cx - slack) << "the label is wider than its text";
            EXPECT_LT(ink.bottom, size.cy) << "the text runs below the label";
            if (look.link) {
                EXPECT_GE(ink.underlineRight, 0) << "a link is underlined";
                EXPECT_LE(ink.underlineRight, ink.glyphsRight + slack) << "the underline runs past the text";
                EXPECT_GE(ink.underlineRight, ink.glyphsRight - slack) << "the underline stops short of the text";
            }
            const int left = ControlNamed<Label>(*window_, look.name).Left();
            const SIZE parent = ClientSizeOf(GetParent(HwndOf(label)));
            EXPECT_LE(Scaled(left, dpi) + size.cx, parent.cx) << "the label runs off its parent";
        }
    }

    // The client area is the designed one at the density, and the panels' frames are one logical
    // pixel wide: grey at the edge, white just inside it.
    void ExpectClientAndFramesAtTheDensity() {
        const int dpi = DpiNow();
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        const SIZE client = ClientSizeOf(Form());
        EXPECT_EQ(client.cx, Scaled(kClientWidth, dpi));
        EXPECT_EQ(client.cy, Scaled(kClientHeight, dpi));
        const int line = std::max(1, Scaled(1, dpi));
        const Widget* const shapes[] = {&window_->Shape1, &window_->Shape2};
        for (const Widget* shape : shapes) {
            const Drawing frame(*shape, 0);
            const SIZE panel = ClientSizeOf(GetParent(HwndOf(*shape)));
            EXPECT_EQ(frame.width, panel.cx);
            EXPECT_EQ(frame.height, panel.cy);
            const int middle = frame.height / 2;
            for (int x = 0; x < line; ++x) {
                EXPECT_TRUE(frame.Marked(x, middle)) << "left frame column " << x;
                EXPECT_TRUE(frame.Marked(frame.width - 1 - x, middle)) << "right frame column " << x;
            }
            EXPECT_FALSE(frame.Marked(line, middle)) << "the frame is wider than one logical pixel";
            EXPECT_FALSE(frame.Marked(frame.width - 1 - line, middle));
        }
    }

    // Tells the window it is now on a screen of `dpi`, as Windows does when it is dragged there,
    // with the rectangle Windows suggests: moved by (16, 24) and sized for the designed client area
    // at that density (Windows scales the frame with the screen; Wine does not, so the window
    // keeps its client area exact rather than the suggested size). Returns the suggested rectangle.
    RECT MoveToScreenOf(int dpi) {
        RECT bounds{};
        GetWindowRect(Form(), &bounds);
        const auto style = static_cast<DWORD>(GetWindowLongW(Form(), GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLongW(Form(), GWL_EXSTYLE));
        const SIZE outer = platform::ui::detail::OuterSizeAt({Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi)},
                                                             style, exStyle, dpi);
        const POINT at{bounds.left + 16, bounds.top + 24};
        const RECT suggested{at.x, at.y, at.x + outer.cx, at.y + outer.cy};
        SendMessageW(Form(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        return suggested;
    }

    // Every control where the design puts it, in logical pixels and, scaled, in device pixels.
    void ExpectEveryControlInItsPlace() {
        const int dpi = DpiNow();
        for (const Place& place : kPlaces) {
            SCOPED_TRACE(std::string(place.name) + " at " + std::to_string(dpi) + " DPI");
            const platform::ui::Control& control = ControlNamed<platform::ui::Control>(*window_, place.name);
            EXPECT_EQ(control.Left(), place.left);
            EXPECT_EQ(control.Top(), place.top);
            const RECT device = platform::ui::detail::DeviceBoundsOf(HwndOf(control));
            EXPECT_EQ(device.left, Scaled(place.left, dpi));
            EXPECT_EQ(device.top, Scaled(place.top, dpi));
            // A panel's children lie within its client area as scaled, not as scaled on their own.
            if (place.sizedByText || std::string(place.parent) != "frmmain") continue;
            EXPECT_EQ(control.Width(), place.width);
            EXPECT_EQ(control.Height(), place.height);
            EXPECT_EQ(device.right, Scaled(place.left + place.width, dpi));
            EXPECT_EQ(device.bottom, Scaled(place.top + place.height, dpi));
        }
    }

    // The height in device pixels of each label's line.
    std::vector<int> LabelHeights() const {
        std::vector<int> heights;
        for (const LabelLook& look : kLabels)
            heights.push_back(ClientSizeOf(HwndOf(ControlNamed<Label>(*window_, look.name))).cy);
        return heights;
    }
};

TEST_F(ScalingTest, EveryLabelHoldsItsWholeText) { ExpectEveryLabelHoldsItsText(); }

TEST_F(ScalingTest, TheClientAreaAndFramesScaleWithTheScreen) {
    ExpectClientAndFramesAtTheDensity();
    ExpectEveryControlInItsPlace();
}

// Dragged to screens of other densities and back, the window takes the rectangle Windows
// suggests, and lays out, draws and fits every control anew each time.
TEST_F(ScalingTest, AMoveToAScreenOfAnotherDensityLaysTheWindowOutAgain) {
    const int start = DpiNow();
    const std::vector<int> startHeights = LabelHeights();
    for (const int dpi : {96, 120, 144, 192, start}) {
        SCOPED_TRACE("moved to " + std::to_string(dpi) + " DPI");
        const RECT suggested = MoveToScreenOf(dpi);
        ASSERT_TRUE(HandleQueuedEvents());
        ASSERT_EQ(DpiNow(), dpi);
        RECT now{};
        GetWindowRect(Form(), &now);
        EXPECT_EQ(now.left, suggested.left) << "not moved to the suggested rectangle";
        EXPECT_EQ(now.top, suggested.top) << "not moved to the suggested rectangle";
        EXPECT_EQ(window_->ClientWidth(), kClientWidth);
        EXPECT_EQ(window_->ClientHeight(), kClientHeight);
        ExpectClientAndFramesAtTheDensity();
        ExpectEveryControlInItsPlace();
        ExpectEveryLabelHoldsItsText();
        const std::vector<int> heights = LabelHeights();
        for (std::size_t i = 0; i < heights.size(); ++i) {
            SCOPED_TRACE(kLabels[i].name);
            EXPECT_NEAR(heights[i], MulDiv(startHeights[i], dpi, start), 2) << "the font did not follow the density";
        }
    }
}

}  // namespace
}  // namespace shelltest
