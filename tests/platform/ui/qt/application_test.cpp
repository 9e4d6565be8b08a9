#include "platform/ui/application.h"
#include "platform/ui/fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>

namespace platform::ui {
namespace {

TEST(Application, UsesTahomaAtElevenPixels) {
    EXPECT_EQ(QApplication::font().pixelSize(), 11);
    // Either an installed Tahoma or Wine's compatible faces, which this machine has.
    if (QFontDatabase::families().contains("Tahoma") || QFile::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(DefaultFamily(), "Tahoma");
    }
    EXPECT_EQ(QApplication::font().family().toStdString(), DefaultFamily());
}

}  // namespace
}  // namespace platform::ui
