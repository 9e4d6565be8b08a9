/*
 * Loads images into a Picture on a small form and checks both the size it reports and the pixels
 * that reach the screen. The parameterised test reads built-in resources, whose paths start with
 * ":/", while the other test writes its own bitmap to a temporary folder. Both tell drawn from
 * undrawn areas by the form's white background, so the images must not be plain white themselves.
 */
#include "platform/ui/picture.h"

#include "bitmap_file.h"
#include "platform/ui/form.h"
#include "support/temp_folder.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

constexpr Rgb kWhite{255, 255, 255};

struct ResourceCase {
    const char* name;
    const char* path;
    int width;
    int height;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResourceCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const ResourceCase& row, std::ostream* out) { *out << row.name; }

class PictureResource : public testing::TestWithParam<ResourceCase> {};

// Each format the window uses decodes from the program's resources at its natural size, and
// draws something other than the window's white.
TEST_P(PictureResource, LoadsAtItsNaturalSize) {
    const ResourceCase& c = GetParam();
    Form parent("parent");
    parent.SetClientSize(120, 160);
    Picture picture(&parent, "picture");
    picture.SetBounds(0, 0, 120, 160);
    ASSERT_TRUE(picture.SetImage(c.path));
    EXPECT_EQ(picture.ImageWidth(), c.width);
    EXPECT_EQ(picture.ImageHeight(), c.height);
    parent.Show();
    const uitest::Image shown = uitest::Capture(picture);
    EXPECT_FALSE(shown.AllAre(0, 0, c.width, c.height, kWhite));
    // The picture's box is wider than each image listed below, which leaves columns that must stay
    // white: 53 to 119 for the jpeg.
    EXPECT_TRUE(shown.AllAre(c.width, 0, 120, 160, kWhite)) << "drawn beyond its size";
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureResource,
                         testing::Values(ResourceCase{"jpeg", ":/images/handset.jpg", 53, 124},
                                         ResourceCase{"grey_jpeg", ":/images/header.jpg", 29, 45},
                                         ResourceCase{"gif", ":/images/link.gif", 16, 16},
                                         ResourceCase{"png", ":/images/icon-48.png", 48, 48}),
                         [](const testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

// Any path that is not a resource is a file, read by its UTF-8 name (here with a non-ASCII letter).
TEST(Picture, DrawsAtNaturalSizeOrStretched) {
    testsupport::TempFolder folder;
    const Rgb red{200, 30, 30};
    const std::string file = uitest::WriteBmp(folder.path() / u8"r\u00f8d.bmp", 4, 4, red);
    Form parent("parent");
    parent.SetClientSize(40, 40);
    Picture picture(&parent, "header");
    picture.SetBounds(0, 0, 20, 20);
    ASSERT_TRUE(picture.SetImage(file));
    EXPECT_EQ(picture.ImageWidth(), 4);
    EXPECT_EQ(picture.ImageHeight(), 4);
    parent.Show();

    uitest::Image shown = uitest::Capture(parent);
    EXPECT_EQ(shown.At(1, 1), red);
    // Inside the 20 by 20 box but outside the 4 by 4 image, so this pixel turns red only once
    // stretching is on.
    EXPECT_EQ(shown.At(15, 15), kWhite);

    picture.SetStretch(true);
    shown = uitest::Capture(parent);
    EXPECT_EQ(shown.At(15, 15), red);
    // Stretching stops at the box, and this point lies beyond it.
    EXPECT_EQ(shown.At(25, 25), kWhite);

    // A failed load also drops the image held before: the size falls to zero and the red square
    // disappears, even though stretching is still on.
    EXPECT_FALSE(picture.SetImage(":/no/such/image.png"));
    EXPECT_EQ(picture.ImageWidth(), 0);
    EXPECT_EQ(picture.ImageHeight(), 0);
    EXPECT_TRUE(uitest::Capture(parent).AllAre(0, 0, 40, 40, kWhite));
}

}  // namespace
}  // namespace platform::ui
