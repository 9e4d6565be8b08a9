// The keyboard starts a download on Linux: Qt key events in the address box and on the button.
#include <gmock/gmock.h>

#include <QTest>

#include "qt/qt_window.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

using platform::ui::detail::WidgetOf;

using KeyboardTest = WindowFixture;

// Enter in the address box and Enter or Space on the button start a download as a click does, and
// nothing while a run is under way.
TEST_F(KeyboardTest, TheKeyboardStartsADownloadAsAClickDoes) {
    server_.on("/k.jad", Reply::ok("MIDlet-Name: K\nRIM-COD-URL: k.cod\n"));
    server_.on("/k.cod", Reply::ok(Cod("k")));
    const struct {
        const char* name;
        bool onButton;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Enter in the address", false, Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter in the address", false, Qt::Key_Enter, Qt::KeypadModifier},
        {"Enter on the button", true, Qt::Key_Return, Qt::NoModifier},
        {"Space on the button", true, Qt::Key_Space, Qt::NoModifier},
    };
    Activate(*window_);
    std::size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_->theurl.SetText("  " + server_.url("/k.jad") + "\t\r\n");
        QWidget& target = c.onButton ? static_cast<QWidget&>(WidgetOf(window_->btngrab)) : WidgetOf(window_->theurl);
        target.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(target.hasFocus());
        QTest::keyClick(&target, c.key, c.modifiers);
        ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
        requests += 2;
        EXPECT_EQ(server_.requests().size(), requests);
        EXPECT_EQ(window_->theurl.Text(), server_.url("/k.jad"));
        EXPECT_THAT(Lines(), ElementsAre("k.cod", HasSubstr("k.cod"), HasSubstr("K.alx"), HasSubstr("Stored 3 files")));
    }

    Reply slow = Reply::ok("MIDlet-Name: K\nRIM-COD-URL: k.cod\n");
    slow.trickleBytes = 4;
    slow.trickleInterval = std::chrono::milliseconds(50);
    server_.on("/slow.jad", slow);
    window_->theurl.SetText(server_.url("/slow.jad"));
    WidgetOf(window_->theurl).setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&WidgetOf(window_->theurl), Qt::Key_Return);
    ASSERT_TRUE(server_.waitForRequests(requests + 1, std::chrono::seconds(60)));
    QTest::keyClick(&WidgetOf(window_->theurl), Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    EXPECT_EQ(server_.requests().size(), requests + 2);  // the descriptor and its one module, once
}

}  // namespace
}  // namespace shelltest
