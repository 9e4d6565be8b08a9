#include "platform/ui/picture.h"

#include "platform/ui/form.h"
#include "platform/ui/qt_widget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

namespace platform::ui {
namespace {

TEST(Picture, DrawsAtNaturalSizeOrStretched) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(QColor(200, 30, 30));
    const QString file = dir.filePath("red.png");
    ASSERT_TRUE(source.save(file));

    Form parent("parent");
    QWidget& window = detail::WidgetOf(parent);
    QPalette colours = window.palette();
    colours.setColor(QPalette::Window, Qt::white);
    window.setPalette(colours);
    window.setAutoFillBackground(true);
    parent.SetClientSize(40, 40);
    Picture picture(&parent, "header");
    picture.SetBounds(0, 0, 20, 20);
    ASSERT_TRUE(picture.SetImage(file.toStdString()));
    EXPECT_EQ(picture.ImageWidth(), 4);
    parent.Show();

    QImage shown = window.grab().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(200, 30, 30));
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(Qt::white));

    picture.SetStretch(true);
    shown = window.grab().toImage();
    EXPECT_EQ(shown.pixelColor(15, 15), QColor(200, 30, 30));
    EXPECT_EQ(shown.pixelColor(25, 25), QColor(Qt::white));

    EXPECT_FALSE(picture.SetImage(":/no/such/image.png"));
    EXPECT_EQ(picture.ImageWidth(), 0);
}

}  // namespace
}  // namespace platform::ui
