// The main window as the user meets it, on every system: its controls, their places and texts, the
// idle state it starts in, its links, and how a failed run looks.
#include <gmock/gmock.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/screen_cursor.h"
#include "system.h"
#include "window_fixture.h"
#include "window_layout.h"

namespace shelltest {
namespace {

using platform::ui::Control;
using ::testing::StartsWith;

using WindowTest = WindowFixture;

// The last pixel row a control covers.
int Bottom(const Control& control) { return control.Top() + control.Height() - 1; }

// Equality compares all four numbers, so whole maps of boxes can be compared in one check. The
// stream operator lets a failed check print a readable position and size.
struct Box {
    int left, top, width, height;
    friend bool operator==(const Box&, const Box&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Box& box) {
        return out << "(" << box.left << ", " << box.top << ", " << box.width << " x " << box.height << ")";
    }
};

TEST_F(WindowTest, HasItsCaptionAndDesignedSize) {
    EXPECT_EQ(window_->Caption(), "Zanvoli Blackberry OTA downloader");
    EXPECT_EQ(window_->ClientWidth(), kClientWidth);
    EXPECT_EQ(window_->ClientHeight(), kClientHeight);
    EXPECT_FALSE(window_->IsMaximized());
}

TEST_F(WindowTest, EveryControlSitsInItsDesignedPlace) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        const Control& control = ControlNamed<Control>(*window_, place.name);
        EXPECT_TRUE(control.Visible());
        EXPECT_EQ(control.Left(), place.left);
        EXPECT_EQ(control.Top(), place.top);
        // Rows sized by their text carry 0 for width and height in the table, so only fixed-size
        // controls are compared with those columns. The others go on to the looser checks below.
        if (!place.sizedByText) {
            EXPECT_EQ(control.Width(), place.width);
            EXPECT_EQ(control.Height(), place.height);
            continue;
        }
        // A label without text, such as name and description at the start, may have no width, so a
        // positive width is required only where there is text.
        if (!ControlNamed<Label>(*window_, place.name).Text().empty()) {
            EXPECT_GT(control.Width(), 0);
        }
        // Left counts from the parent's edge, so the right edge is held against the parent's
        // width: 664 for the window, 514 for Panel1. Any parent other than frmmain is taken to be
        // Panel1, which fits the labels now in the table.
        const int parentWidth = std::string(place.parent) == "frmmain" ? window_->ClientWidth() : window_->Panel1.Width();
        EXPECT_LE(control.Left() + control.Width(), parentWidth) << "text runs off the window";
    }
}

TEST_F(WindowTest, MaximisedOnlyTheStripAndTheBarWidenAndRestoreReturns) {
    // Where every control lies now, by name.
    const auto boxes = [this] {
        std::map<std::string, Box> result;
        for (const Place& place : kPlaces) {
            const Control& control = ControlNamed<Control>(*window_, place.name);
            result[place.name] = {control.Left(), control.Top(), control.Width(), control.Height()};
        }
        return result;
    };
    // Taken before the window is maximised, because each call to boxes reads the controls as they
    // lie at that moment.
    const std::map<std::string, Box> designed = boxes();

    window_->ShowMaximized();
    // The new size may arrive some time after the request. The width and height read below are the
    // basis for the expected boxes, so the test stops here if the window has not grown both ways.
    ASSERT_TRUE(WaitUntil([&] { return window_->ClientWidth() > kClientWidth && window_->ClientHeight() > kClientHeight; }));
    EXPECT_TRUE(window_->IsMaximized());
    const int width = window_->ClientWidth();
    const int height = window_->ClientHeight();
    for (const auto& [name, now] : boxes()) {
        SCOPED_TRACE(name);
        // The strip keeps its height of 45 and the bar its 16, while both take the full client
        // width. The bar's top follows the bottom edge: at the designed height that is 456 - 16 =
        // 440, as in the table. The parentheses around each Box keep the macro from splitting its
        // arguments at the commas.
        if (name == "Image1")
            EXPECT_EQ(now, (Box{0, 0, width, 45}));
        else if (name == "progress")
            EXPECT_EQ(now, (Box{0, height - 16, width, 16}));
        else
            EXPECT_EQ(now, designed.at(name));
    }

    window_->ShowNormal();
    ASSERT_TRUE(WaitUntil([&] { return window_->ClientWidth() == kClientWidth && window_->ClientHeight() == kClientHeight; }));
    EXPECT_FALSE(window_->IsMaximized());
    EXPECT_EQ(boxes(), designed);
}

TEST_F(WindowTest, LinesOfTextDoNotOverlap) {
    const char* const above[][2] = {{"Label1", "Label2"}, {"Label4", "Label5"}, {"Label5", "Label6"}};
    for (const auto& pair : above) {
        SCOPED_TRACE(std::string(pair[0]) + " above " + pair[1]);
        // Bottom is the last row covered, so labels may touch but not share a row. Label1 starts
        // at 9 and Label2 at 23, so Label1 may reach row 22 and be at most 14 pixels high.
        EXPECT_LE(Bottom(ControlNamed<Label>(*window_, pair[0])), ControlNamed<Label>(*window_, pair[1]).Top() - 1);
    }
    // The header texts stay within the header strip.
    EXPECT_LE(Bottom(window_->Label2), Bottom(window_->Image1));
    // Empty labels keep to their panel even once they show a descriptor's name and description.
    window_->name.SetText("Pocket Weather");
    window_->description.SetText("Forecasts for five days, with radar maps");
    EXPECT_LE(Bottom(window_->name), window_->description.Top() - 1);
    // Rows in Panel1 run from 0 to 46, and the text may reach row 45 at most, which leaves the
    // last row free. Starting at 23, the description can be 23 pixels high.
    EXPECT_LE(Bottom(window_->description), window_->Panel1.Height() - 2);
}

TEST_F(WindowTest, LabelsShowTheirTextBoldnessAndColour) {
    for (const LabelLook& look : kLabels) {
        SCOPED_TRACE(look.name);
        const Label& label = ControlNamed<Label>(*window_, look.name);
        EXPECT_EQ(label.Text(), look.text);
        EXPECT_EQ(label.Bold(), look.bold);
        EXPECT_EQ(label.Color(), look.colour);
        EXPECT_EQ(label.IsLink(), look.link);
    }
}

TEST_F(WindowTest, PicturesAreLoadedAndTheStripAndBarDocked) {
    using platform::ui::Dock;
    EXPECT_EQ(window_->Image1.GetDock(), Dock::Top);
    EXPECT_EQ(window_->progress.GetDock(), Dock::Bottom);
    for (const char* name : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(ControlNamed<platform::ui::Picture>(*window_, name).ImageWidth(), 0) << "image not loaded";
    }
    EXPECT_EQ(window_->btngrab.Caption(), "Download");
}

TEST_F(WindowTest, StartsIdleWithAnAddressPrefix) {
    EXPECT_EQ(window_->theurl.Text(), "http://");
    EXPECT_TRUE(window_->btngrab.Enabled());
    EXPECT_EQ(window_->cods.Count(), 0);
    EXPECT_EQ(window_->name.Text(), "");
    EXPECT_EQ(window_->description.Text(), "");
    EXPECT_EQ(window_->progress.Min(), 0);
    EXPECT_EQ(window_->progress.Max(), 100);
    EXPECT_EQ(window_->progress.Position(), 0);
    EXPECT_FALSE(window_->HasError());
    EXPECT_FALSE(window_->FileDone());
    EXPECT_FALSE(window_->thegrabber.Running());
    EXPECT_FALSE(window_->RunUnderWay());
    EXPECT_FALSE(platform::ui::ScreenCursor::IsBusy());
}

// Clicks a link as its click handler is called from the mouse or the keyboard.
void Click(Label& link) { link.OnClick(link); }

TEST_F(WindowTest, ClickingALinkOpensItsAddress) {
    for (const char* link : kLinks) Click(ControlNamed<Label>(*window_, link));
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_EQ(launched_.size(), 3u);
    for (const std::string& target : launched_) EXPECT_THAT(target, StartsWith("http://"));
    EXPECT_NE(launched_[0], launched_[1]);
    EXPECT_NE(launched_[1], launched_[2]);
    // The third comparison is needed because unequal neighbours would still allow the first and
    // last addresses to match.
    EXPECT_NE(launched_[0], launched_[2]);

    // Clicking the link again opens the same address again.
    Click(window_->Label4);
    ASSERT_EQ(launched_.size(), 4u);
    // Label4 comes first in kLinks, so its earlier address is entry 0.
    EXPECT_EQ(launched_[3], launched_[0]);
}

TEST_F(WindowTest, ALinkWhoseLauncherFailsChangesNothing) {
    int calls = 0;
    // One launcher returns without opening anything and the other throws. Both count into the same
    // variable, so the total covers both rounds.
    const std::vector<platform::Launcher> launchers = {
        [&](const std::string&) { ++calls; },
        [&](const std::string&) {
            ++calls;
            throw std::runtime_error("no browser");
        },
    };
    for (const platform::Launcher& launcher : launchers) {
        platform::SetLauncher(launcher);
        for (const char* link : kLinks) Click(ControlNamed<Label>(*window_, link));
        // Lets anything the clicks left in the event queue run first, so that a late effect would
        // show in the checks below.
        ASSERT_TRUE(HandleQueuedEvents());
        EXPECT_TRUE(IsOnScreen(*window_));
        EXPECT_TRUE(window_->btngrab.Enabled());
        EXPECT_EQ(window_->theurl.Text(), "http://");
        EXPECT_EQ(window_->cods.Count(), 0);
        EXPECT_FALSE(window_->HasError());
        EXPECT_FALSE(platform::ui::ScreenCursor::IsBusy());
    }
    // Two launchers times three links. Without this count, the checks above would also pass if no
    // click reached a launcher.
    EXPECT_EQ(calls, 6);
}

TEST_F(WindowTest, BusyWhileFetchingThenIdleWithTheError) {
    // Nothing should be listening on an unused loopback port, so the fetch fails without needing a
    // server or an outside network.
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a.jad";
    window_->theurl.SetText(url);
    // Gives the list something to lose, so that the count of 0 after the click shows that starting
    // a run clears it.
    window_->cods.Add("left over from an earlier run");
    ClickDownload();
    // The busy state is checked before the wait, since it is gone once the error has been handled.
    EXPECT_FALSE(window_->btngrab.Enabled());
    EXPECT_TRUE(platform::ui::ScreenCursor::IsBusy());
    EXPECT_EQ(window_->cods.Count(), 0);

    // The button becoming enabled again is taken as the sign that the run has ended, so the idle
    // state is checked only after it.
    ASSERT_TRUE(WaitUntil([this] { return window_->btngrab.Enabled(); })) << "no error arrived";
    EXPECT_FALSE(platform::ui::ScreenCursor::IsBusy());
    EXPECT_TRUE(window_->HasError());
    EXPECT_EQ(window_->progress.Position(), 0);
    // ElementsAre demands exactly one line, so this also fails if the earlier line came back or
    // the error was listed twice.
    EXPECT_THAT(window_->cods.Lines(), ElementsAre(HasSubstr(url)));
    EXPECT_EQ(window_->theurl.Text(), url);
}

}  // namespace
}  // namespace shelltest
