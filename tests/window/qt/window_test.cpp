// The Qt window as the user meets it: how its controls are drawn and stacked, their fonts, what a
// screen reader is given, and how they behave under real mouse and key events.
#include <gmock/gmock.h>

#include <QAccessible>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/fonts.h"
#include "platform/ui/qt/qt_widget.h"
#include "qt/qt_window.h"
#include "window_fixture.h"
#include "window_layout.h"

namespace shelltest {
namespace {

using platform::ui::Rgb;
using platform::ui::detail::ControlOf;
using platform::ui::detail::WidgetOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// A point of the client area that no control covers.
constexpr QPoint kBareSpot(620, 100);

QRect Bounds(const Place& place) { return QRect(place.left, place.top, place.width, place.height); }

QImage Grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

class QtWindowTest : public WindowFixture {
protected:
    QWidget& Window() { return WidgetOf(*window_); }

    QWidget& Child(const char* name) {
        QWidget* found = Window().findChild<QWidget*>(QString::fromLatin1(name));
        if (found == nullptr) throw std::runtime_error(std::string("no control named ") + name);
        return *found;
    }

    // Where every control lies now, by name.
    std::map<QString, QRect> Geometries() {
        std::map<QString, QRect> result;
        for (QWidget* child : Window().findChildren<QWidget*>())
            if (!child->objectName().isEmpty()) result[child->objectName()] = child->geometry();
        return result;
    }

};

TEST_F(QtWindowTest, IsAWhiteWindowOfItsDesignedSizeThatOffersMaximise) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    EXPECT_EQ(Window().size(), QSize(kClientWidth, kClientHeight));
    // The size hints a window manager reads: never smaller than designed, free to grow, so that
    // the title bar keeps its maximise button.
    ASSERT_NE(Window().windowHandle(), nullptr);
    EXPECT_EQ(Window().windowHandle()->minimumSize(), QSize(kClientWidth, kClientHeight));
    EXPECT_GT(Window().windowHandle()->maximumSize().width(), kClientWidth);
    EXPECT_GT(Window().windowHandle()->maximumSize().height(), kClientHeight);
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Grab(Window()).pixelColor(kBareSpot), QColor(Qt::white));
}

// Each control's widget lies in its designed parent and place; a label's is large enough for its
// text in its font.
TEST_F(QtWindowTest, EveryControlsWidgetSitsInItsParentWithRoomForItsText) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        QWidget& control = Child(place.name);
        ASSERT_NE(control.parentWidget(), nullptr);
        EXPECT_EQ(control.parentWidget()->objectName().toStdString(), place.parent);
        EXPECT_TRUE(control.isVisible());
        if (!place.sizedByText) {
            EXPECT_EQ(control.geometry(), Bounds(place));
            continue;
        }
        EXPECT_EQ(control.pos(), Bounds(place).topLeft());
        const Label* label = ControlOf<Label>(control);
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(control.font());
        EXPECT_GE(control.width(), metrics.horizontalAdvance(QString::fromStdString(label->Text())));
        EXPECT_GE(control.height(), metrics.height());
        EXPECT_LE(control.geometry().right(), control.parentWidget()->width() - 1) << "text runs off the window";
    }
}

TEST_F(QtWindowTest, ControlsAreStackedInCreationOrder) {
    std::vector<std::string> created, stacked;
    for (const Place& place : kPlaces)
        if (std::string(place.parent) == "frmmain") created.push_back(place.name);
    for (QWidget* child : Window().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        stacked.push_back(child->objectName().toStdString());
    EXPECT_THAT(stacked, ElementsAreArray(created));

    // Where they overlap, the later control is the one on top.
    EXPECT_EQ(Window().childAt(30, 20), &Child("Image2"));  // handset over the header strip
    EXPECT_EQ(Window().childAt(Child("Label1").geometry().center()), &Child("Label1"));
    EXPECT_EQ(Window().childAt(Child("Label2").geometry().center()), &Child("Label2"));
    EXPECT_EQ(WidgetOf(window_->Panel1).childAt(200, 30), &Child("Shape1"));
    QWidget* inList = WidgetOf(window_->Panel3).childAt(200, 100);  // the list's viewport
    QWidget& list = WidgetOf(window_->cods);
    EXPECT_TRUE(inList == &list || list.isAncestorOf(inList));
}

TEST_F(QtWindowTest, LabelsAreSetInTheirFont) {
    for (const LabelLook& look : kLabels) {
        SCOPED_TRACE(look.name);
        const Label& label = ControlNamed<Label>(*window_, look.name);
        const QWidget& widget = WidgetOf(label);
        const QFont font = widget.font();
        EXPECT_EQ(font.family().toStdString(), platform::ui::DefaultFamily());
        EXPECT_EQ(font.bold(), look.bold);
        EXPECT_EQ(font.underline(), look.link);
        EXPECT_EQ(widget.cursor().shape(), look.link ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (look.cellHeight == 0) {
            EXPECT_EQ(font.pixelSize(), 11);
        } else {
            EXPECT_EQ(font.pixelSize(), platform::ui::detail::PixelSizeForCellHeight(font, look.cellHeight));
            EXPECT_LE(platform::ui::detail::CellMetricsOf(font).Height(), look.cellHeight);
            EXPECT_EQ(label.Height(), platform::ui::detail::CellMetricsOf(font).Height());
        }
    }
}

TEST_F(QtWindowTest, HeaderTextsLetTheStripShowThrough) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    for (const char* name : {"Label1", "Label2"}) {
        SCOPED_TRACE(name);
        QWidget& label = Child(name);
        const QRect area = label.geometry();
        const QImage with = Grab(Window()).copy(area);
        label.hide();
        const QImage without = Grab(Window()).copy(area);
        label.show();
        ASSERT_NE(without.pixelColor(0, 0), QColor(Qt::white)) << "the strip is expected to be coloured here";
        // Only the glyphs differ; around them the strip is untouched.
        int same = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) same += with.pixel(x, y) == without.pixel(x, y);
        EXPECT_GT(same, area.width() * area.height() / 2);
    }
}

TEST_F(QtWindowTest, PicturesPanelsAndListAreDrawnAsDesigned) {
    // The header strip is stretched across the window: its right end is painted too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    const QImage window = Grab(Window());
    EXPECT_NE(window.pixelColor(kClientWidth - 2, 30), QColor(Qt::white));

    for (const platform::ui::Panel* control : {&window_->Panel1, &window_->Panel3}) {
        QWidget& panel = WidgetOf(*control);
        SCOPED_TRACE(panel.objectName().toStdString());
        EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(Qt::white));
        // A one-pixel grey frame with white inside, no bevel.
        const QImage image = Grab(panel);
        const QColor grey(128, 128, 128);
        EXPECT_EQ(image.pixelColor(0, 0), grey);
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), grey);
        EXPECT_EQ(image.pixelColor(0, image.height() / 2), grey);
        EXPECT_EQ(image.pixelColor(image.width() - 2, 1), QColor(Qt::white));
    }

    const QPlainTextEdit& cods = WidgetOf(window_->cods);
    EXPECT_TRUE(cods.isReadOnly());
    EXPECT_EQ(cods.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(cods.lineWrapMode(), QPlainTextEdit::NoWrap);

    EXPECT_FALSE(WidgetOf(window_->btngrab).isDefault());
    EXPECT_FALSE(WidgetOf(window_->btngrab).autoDefault());
}

// Maximised and restored, the window's widgets (the toolkit's own among them) lie where they did,
// and the window still refuses to become smaller than designed.
TEST_F(QtWindowTest, RestoredEveryWidgetLiesWhereItDid) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    const std::map<QString, QRect> designed = Geometries();
    window_->ShowMaximized();
    ASSERT_TRUE(WaitUntil([&] { return Window().width() > kClientWidth && Window().height() > kClientHeight; }));
    window_->ShowNormal();
    ASSERT_TRUE(WaitUntil([&] { return Window().size() == QSize(kClientWidth, kClientHeight); }));
    EXPECT_EQ(Window().minimumSize(), QSize(kClientWidth, kClientHeight));
    EXPECT_EQ(Geometries(), designed);
}

TEST_F(QtWindowTest, TabVisitsTheAddressTheButtonTheListAndTheLinksInTurn) {
    std::vector<std::string> tabStops;
    for (QWidget* child : Window().findChildren<QWidget*>())
        if ((child->focusPolicy() & Qt::TabFocus) && !child->objectName().isEmpty())
            tabStops.push_back(child->objectName().toStdString());
    EXPECT_THAT(tabStops, ::testing::UnorderedElementsAre("theurl", "btngrab", "cods", "Label4", "Label5", "Label6"));

    Activate(*window_);
    window_->theurl.SetFocus();
    ASSERT_TRUE(WidgetOf(window_->theurl).hasFocus());
    const char* const forward[] = {"btngrab", "cods", "Label4", "Label5", "Label6", "theurl"};
    for (const char* next : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(Child(next).hasFocus()) << "Tab did not reach " << next;
    }
    const char* const backward[] = {"Label6", "Label5", "Label4", "cods", "btngrab", "theurl"};
    for (const char* next : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(Child(next).hasFocus()) << "Shift+Tab did not reach " << next;
    }
}

// Enter and Space on a focused link open what a click opens; other keys open nothing.
TEST_F(QtWindowTest, TheKeyboardOpensALinkAsAClickDoes) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    for (const char* link : kLinks) QTest::mouseClick(&Child(link), Qt::LeftButton, {}, QPoint(4, 4));
    const std::vector<std::string> clicked = launched_;
    ASSERT_EQ(clicked.size(), 3u);

    Activate(*window_);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Enter", Qt::Key_Return, {}}, {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}, {"Space", Qt::Key_Space, {}}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        launched_.clear();
        for (const char* link : kLinks) {
            Child(link).setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(Child(link).hasFocus()) << link;
            QTest::keyClick(&Child(link), key.key, key.modifiers);
        }
        EXPECT_EQ(launched_, clicked);
    }
    launched_.clear();
    for (const Qt::Key other : {Qt::Key_A, Qt::Key_Escape}) QTest::keyClick(&Child("Label5"), other);
    QTest::keyClick(&Child("Label5"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(launched_.empty());
}

// A focused link shows a focus frame; without the focus it looks exactly as it did.
TEST_F(QtWindowTest, AFocusedLinkShowsItAndLooksAsBeforeOnceLeft) {
    Activate(*window_);
    QWidget& link = Child("Label5");
    const QRect area = link.geometry();
    const QImage before = Grab(Window()).copy(area);
    link.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(link.hasFocus());
    EXPECT_NE(Grab(Window()).copy(area), before) << "no focus indication";
    window_->theurl.SetFocus();
    ASSERT_FALSE(link.hasFocus());
    EXPECT_EQ(Grab(Window()).copy(area), before);
}

// The address box opens with its "http://" selected, and selects all again whenever the keyboard
// brings the focus back, so a paste replaces the text instead of following it.
TEST_F(QtWindowTest, APasteReplacesTheSelectedAddress) {
    Activate(*window_);
    QLineEdit& address = WidgetOf(window_->theurl);
    ASSERT_TRUE(address.hasFocus());
    EXPECT_EQ(window_->theurl.SelectedText(), "http://");

    QApplication::clipboard()->setText("http://127.0.0.1/apps/theme.jad");
    QTest::keyClick(&address, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window_->theurl.Text(), "http://127.0.0.1/apps/theme.jad");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(address.hasFocus());
    EXPECT_EQ(window_->theurl.SelectedText(), "http://127.0.0.1/apps/theme.jad");

    // A click places the cursor as usual.
    window_->btngrab.SetFocus();
    QTest::mouseClick(&address, Qt::LeftButton, {}, QPoint(40, 10));
    ASSERT_TRUE(address.hasFocus());
    EXPECT_EQ(window_->theurl.SelectedText(), "");
}

// The mouse over a link turns that link red; leaving it turns it blue again.
TEST_F(QtWindowTest, ALinkTurnsRedUnderTheMouse) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    for (const char* hovered : kLinks) {
        SCOPED_TRACE(hovered);
        QTest::mouseMove(&Child(hovered), QPoint(4, 4));
        for (const char* link : kLinks)
            EXPECT_EQ(ControlNamed<Label>(*window_, link).Color(), std::string(link) == hovered ? kRed : kBlue) << link;
        QTest::mouseMove(&Window(), kBareSpot);
        for (const char* link : kLinks) EXPECT_EQ(ControlNamed<Label>(*window_, link).Color(), kBlue) << link;
    }
    // Leaving without a move elsewhere (the pointer left the window) also restores the colour.
    QTest::mouseMove(&WidgetOf(window_->Label5), QPoint(4, 4));
    ASSERT_EQ(window_->Label5.Color(), kRed);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&WidgetOf(window_->Label5), &leave);
    EXPECT_EQ(window_->Label5.Color(), kBlue);
}

// The list is painted at most once a frame, yet when a run is back to idle it shows every line
// the run reported, the newest in view.
TEST_F(QtWindowTest, AfterARunTheListShowsEveryLine) {
    server_.on("/w.jad", testsupport::Reply::ok("MIDlet-Name: W\nRIM-COD-URL: w.cod\nRIM-COD-URL-1: w-1.cod\n"));
    server_.on("/w.cod", testsupport::Reply::ok(Cod("one")));
    server_.on("/w-1.cod", testsupport::Reply::ok(Cod("two")));
    Download(server_.url("/w.jad"));
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    EXPECT_THAT(Lines(), ::testing::Contains(HasSubstr("w-1.cod")));

    const QPlainTextEdit& list = WidgetOf(window_->cods);
    const auto shown = [&] {
        QStringList lines;
        for (const std::string& line : Lines()) lines << QString::fromStdString(line);
        return list.toPlainText() == lines.join(u'\n');
    };
    ASSERT_TRUE(WaitUntil(shown)) << list.toPlainText().toStdString();
    EXPECT_EQ(list.verticalScrollBar()->value(), list.verticalScrollBar()->maximum());
}


// --- What a screen reader is given --------------------------------------------------------------

QAccessibleInterface* AccessibleOf(QWidget& widget) { return QAccessible::queryAccessibleInterface(&widget); }

QString AccessibleName(QAccessibleInterface& object) { return object.text(QAccessible::Name); }

TEST_F(QtWindowTest, EveryControlHasTheNameAndRoleAScreenReaderExpects) {
    const struct {
        const char* control;
        QAccessible::Role role;
        const char* name;
    } expected[] = {
        {"theurl", QAccessible::EditableText, "Url to .jad file"},
        {"btngrab", QAccessible::Button, "Download"},
        {"Label1", QAccessible::StaticText, "Blackberry OTA downloader"},
        {"Label2", QAccessible::StaticText, "Download Blackberry OTA themes to your computer for offline install."},
        {"Label3", QAccessible::StaticText, "Url to .jad file"},
        {"Label4", QAccessible::Link, "Download more freeware Blackberry Software at Quellmark"},
        {"Label5", QAccessible::Link, "How to install downloaded OTA themes?"},
        {"Label6", QAccessible::Link, "Download free Blackberry Themes"},
        {"name", QAccessible::StaticText, "Application name"},
        {"description", QAccessible::StaticText, "Application description"},
        {"cods", QAccessible::EditableText, "Modules"},
        {"progress", QAccessible::ProgressBar, "Download progress"},
    };
    for (const auto& row : expected) {
        SCOPED_TRACE(row.control);
        QAccessibleInterface* object = AccessibleOf(Child(row.control));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->role(), row.role);
        EXPECT_EQ(AccessibleName(*object).toStdString(), row.name);
    }
    QAccessibleInterface* window = AccessibleOf(Window());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(AccessibleName(*window).toStdString(), "Zanvoli Blackberry OTA downloader");

    for (const char* link : kLinks) {
        SCOPED_TRACE(link);
        QAccessibleInterface* object = AccessibleOf(Child(link));
        EXPECT_TRUE(object->state().focusable);
        EXPECT_TRUE(object->state().linked);
        ASSERT_NE(object->actionInterface(), nullptr);
        EXPECT_TRUE(object->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Pressing a link through its accessible action opens it as a click does.
    AccessibleOf(Child("Label6"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::mouseClick(&Child("Label6"), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(launched_.size(), 2u);
    EXPECT_EQ(launched_[0], launched_[1]);
}

// The descriptor's name and description, the module lines and the progress reach a screen reader
// as they reach the screen.
TEST_F(QtWindowTest, AScreenReaderReadsTheRunsTextAndProgress) {
    window_->name.SetText("Pocket Weather");
    window_->description.SetText("Forecasts for five days");
    EXPECT_EQ(AccessibleOf(Child("name"))->text(QAccessible::Value).toStdString(), "Pocket Weather");
    EXPECT_EQ(AccessibleOf(Child("description"))->text(QAccessible::Value).toStdString(), "Forecasts for five days");

    window_->cods.Add("PocketWeather.cod");
    window_->cods.Add("48 KB PocketWeather.cod");
    QAccessibleInterface* list = AccessibleOf(Child("cods"));
    EXPECT_TRUE(list->state().readOnly);
    QAccessibleTextInterface* text = list->textInterface();
    ASSERT_NE(text, nullptr);
    // Lines still waiting for their frame are read too.
    EXPECT_EQ(text->text(0, text->characterCount()).toStdString(), "PocketWeather.cod\n48 KB PocketWeather.cod");
    EXPECT_EQ(list->childCount(), 0) << "the list's viewport and scroll bars are not presented";

    window_->progress.SetMax(2000);
    window_->progress.SetPosition(500);
    QAccessibleInterface* bar = AccessibleOf(Child("progress"));
    QAccessibleValueInterface* value = bar->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 500);
    EXPECT_EQ(value->maximumValue().toInt(), 2000);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(bar->text(QAccessible::Value).toStdString(), "25%");
}

// Walks everything a screen reader can reach from the window. Panels, frames and pictures that
// only decorate are passed over, their children taking their place; what remains is named, and
// each object's parent lists it where it says.
TEST_F(QtWindowTest, TheAccessibleTreeHoldsOnlyNamedObjects) {
    std::vector<std::string> reached;
    std::function<void(QAccessibleInterface&)> walk = [&](QAccessibleInterface& object) {
        for (int i = 0; i < object.childCount(); ++i) {
            QAccessibleInterface* child = object.child(i);
            ASSERT_NE(child, nullptr);
            const QObject* target = child->object();
            const std::string id = target == nullptr ? "?" : target->objectName().toStdString();
            SCOPED_TRACE(id + " (" + (target == nullptr ? "" : target->metaObject()->className()) + ")");
            EXPECT_FALSE(AccessibleName(*child).trimmed().isEmpty()) << "unnamed object, role " << child->role();
            EXPECT_NE(child->role(), QAccessible::Client) << "a filler";
            ASSERT_NE(child->parent(), nullptr);
            EXPECT_EQ(child->parent()->object(), object.object());
            EXPECT_EQ(object.indexOfChild(child), i);
            reached.push_back(id);
            walk(*child);
        }
    };
    walk(*AccessibleOf(Window()));
    EXPECT_THAT(reached, ::testing::UnorderedElementsAre("Label1", "Label2", "Label3", "progress", "Label4", "Label5",
                                                         "Label6", "theurl", "btngrab", "name", "description", "cods"));

    // Lines enough for scroll bars change nothing: they belong to the list's own machinery.
    for (int i = 0; i < 60; ++i) window_->cods.Add("a line long enough to need the horizontal scroll bar as well, " + std::string(80, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return WidgetOf(window_->cods).verticalScrollBar()->isVisible(); }));
    reached.clear();
    walk(*AccessibleOf(Window()));
    EXPECT_EQ(reached.size(), 12u);
}

// --- Under a dark desktop theme ------------------------------------------------------------------

QPalette DarkPalette() {
    QPalette dark;
    const QColor window(53, 53, 53), base(42, 42, 42), text(Qt::white);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::Light, QColor(90, 90, 90));
        dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Dark, QColor(25, 25, 25));
        dark.setColor(group, QPalette::Shadow, Qt::black);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return dark;
}

// The desktop's palette is dark before the window exists, as under a dark theme.
class DarkDesktopWindowTest : public QtWindowTest {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(DarkPalette());
        QtWindowTest::SetUp();
    }
    void TearDown() override {
        QtWindowTest::TearDown();
        QApplication::setPalette(saved_);
    }

    QPalette saved_;
};

int Grey(const QColor& colour) { return qGray(colour.rgb()); }

TEST_F(DarkDesktopWindowTest, KeepsTheWhiteDesignInEveryControl) {
    window_->cods.Add("PocketWeather.cod");
    const QPlainTextEdit& list = WidgetOf(window_->cods);
    ASSERT_TRUE(WaitUntil([&] { return list.document()->blockCount() == 1 && !list.toPlainText().isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    const QImage dark = Grab(Window());

    EXPECT_EQ(dark.pixelColor(kBareSpot), QColor(Qt::white));
    const QRect address = Child("theurl").geometry();
    EXPECT_EQ(dark.pixelColor(address.right() - 8, address.center().y()), QColor(Qt::white)) << "address box";
    const QRect listArea(Child("cods").mapTo(&Window(), QPoint(0, 0)), Child("cods").size());
    EXPECT_EQ(dark.pixelColor(listArea.right() - 8, listArea.bottom() - 8), QColor(Qt::white)) << "list";

    // The darkest pixel of a line of text is the colour it is drawn in (or close to it).
    const auto darkest = [&](const QRect& area) {
        int least = 255;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) least = std::min(least, Grey(dark.pixelColor(x, y)));
        return least;
    };
    const QRect firstLine(listArea.left(), listArea.top(), listArea.width() / 2, QFontMetrics(list.font()).height() + 2);
    EXPECT_NEAR(darkest(firstLine), 109, 12) << "list text is #6D6D6D grey";
    EXPECT_LT(darkest(address.adjusted(3, 3, -3, -3)), 60) << "address text is dark";
    EXPECT_LT(darkest(Child("Label3").geometry()), 60) << "labels keep their black";
    const QRect button = Child("btngrab").geometry();
    EXPECT_GT(Grey(dark.pixelColor(button.left() + 6, button.top() + 5)), 200) << "button face is light";

    // Pixel for pixel what the same window shows under the standard light palette.
    QApplication::setPalette(saved_);
    QApplication::processEvents();
    EXPECT_EQ(Grab(Window()), dark);
}

// --- At 125 %, 150 % and 200 % ------------------------------------------------------------------

constexpr const char* kScaleVariable = "OTA_WINDOW_TEST_SCALE";

// Device pixels covered by `area` (window pixels) in an image grabbed at `scale`.
QRect DeviceRect(const QRect& area, double scale) {
    return QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale).toAlignedRect();
}

bool IsFrameGrey(const QColor& colour) {
    return std::abs(colour.red() - 128) <= 16 && colour.red() == colour.green() && colour.green() == colour.blue();
}

// The window in a process started with QT_SCALE_FACTOR set: the scale must be in place before the
// application exists, so WindowScaleTest runs these checks in child processes.
class ScaledWindowTest : public QtWindowTest {
protected:
    // Each frame keeps all four edges: grey on the edge, within one device pixel of where it
    // belongs, at a quarter, half and three quarters of its length; white inside.
    void ExpectFramesKeepTheirEdges(double scale) {
        const QImage image = Grab(Window());
        for (const char* shape : {"Shape1", "Shape2"}) {
            SCOPED_TRACE(shape);
            const QRect box = DeviceRect(QRect(Child(shape).mapTo(&Window(), QPoint(0, 0)), Child(shape).size()), scale);
            const auto greyNear = [&](int x, int y, bool vertical) {
                for (int d = -1; d <= 1; ++d)
                    if (IsFrameGrey(image.pixelColor(vertical ? x + d : x, vertical ? y : y + d))) return true;
                return false;
            };
            for (const double at : {0.25, 0.5, 0.75}) {
                const int x = box.left() + static_cast<int>(box.width() * at);
                const int y = box.top() + static_cast<int>(box.height() * at);
                EXPECT_TRUE(greyNear(x, box.top(), false)) << "top edge at " << at;
                EXPECT_TRUE(greyNear(x, box.bottom(), false)) << "bottom edge at " << at;
                EXPECT_TRUE(greyNear(box.left(), y, true)) << "left edge at " << at;
                EXPECT_TRUE(greyNear(box.right(), y, true)) << "right edge at " << at;
            }
            EXPECT_EQ(image.pixelColor(box.right() - 4 * scale, box.bottom() - 4 * scale), QColor(Qt::white));
        }
    }

    // Bold text carries clearly more ink than the same text set regular in the same place.
    void ExpectBoldTextCarriesMoreInk(double scale) {
        window_->name.SetText("Pocket Weather");
        const struct {
            const char* name;
            platform::ui::Widget* parent;
        } bold[] = {{"Label1", window_.get()}, {"Label3", window_.get()}, {"name", &window_->Panel1}};
        for (const auto& row : bold) {
            SCOPED_TRACE(row.name);
            Label& label = ControlNamed<Label>(*window_, row.name);
            QWidget& shown = WidgetOf(label);
            Label regular(row.parent, "regular");
            regular.SetText(label.Text());
            regular.SetTransparent(true);
            if (std::string(row.name) == "name") regular.SetCellHeight(18);
            regular.SetPosition(label.Left(), label.Top());
            QWidget& probe = WidgetOf(regular);
            const QRect area = DeviceRect(QRect(shown.mapTo(&Window(), QPoint(0, 0)), shown.size()), scale);
            const auto ink = [&](const QImage& with, const QImage& without) {
                qint64 sum = 0;
                for (int y = area.top(); y <= area.bottom(); ++y)
                    for (int x = area.left(); x <= area.right(); ++x)
                        sum += std::abs(Grey(with.pixelColor(x, y)) - Grey(without.pixelColor(x, y)));
                return sum;
            };
            probe.hide();
            const QImage boldImage = Grab(Window());
            shown.hide();
            const QImage blank = Grab(Window());
            probe.show();
            const QImage regularImage = Grab(Window());
            shown.show();
            const qint64 boldInk = ink(boldImage, blank);
            const qint64 regularInk = ink(regularImage, blank);
            EXPECT_GT(regularInk, 0);
            EXPECT_GT(boldInk, regularInk * 6 / 5) << "bold " << boldInk << ", regular " << regularInk;
        }
    }
};

TEST_F(ScaledWindowTest, HoldsItsLookAtTheScaleItWasStartedAt) {
    const QByteArray requested = qgetenv(kScaleVariable);
    if (requested.isEmpty()) GTEST_SKIP() << "run by WindowScaleTest with QT_SCALE_FACTOR set";
    const double scale = requested.toDouble();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), testsupport::kHangMilliseconds));
    ASSERT_DOUBLE_EQ(Window().devicePixelRatioF(), scale);
    ExpectFramesKeepTheirEdges(scale);
    ExpectBoldTextCarriesMoreInk(scale);

    // At 200 % the handset is drawn from its double-density image, pixel for pixel.
    if (scale == 2.0) {
        const QImage dense = QImage(QStringLiteral(":/images/handset@2x.jpg")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(dense.isNull());
        const QRect area = DeviceRect(Child("Image2").geometry(), scale);
        ASSERT_EQ(area.size(), dense.size());
        EXPECT_EQ(Grab(Window()).copy(area), dense);
    }
}

TEST(WindowScaleTest, FramesBoldTextAndPicturesHoldAt125150And200Percent) {
    for (const char* scale : {"1.25", "1.5", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QString::fromLatin1(kScaleVariable), QString::fromLatin1(scale));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ScaledWindowTest.HoldsItsLookAtTheScaleItWasStartedAt")});
        ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not finish";
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_THAT(output, HasSubstr("[  PASSED  ] 1 test")) << output;
        EXPECT_THAT(output, ::testing::Not(HasSubstr("SKIPPED"))) << output;
    }
}

}  // namespace
}  // namespace shelltest
