/*
 * Checks that a picture control decodes images from the executable's resources and from files,
 * reports their natural size, and draws them at that size or stretched to its bounds. Both tests
 * put a Picture on a Form, set its bounds and image, show the form and read back captured pixels,
 * so they cover what reaches the window and not just the stored size. The window's background is
 * white, so a pixel of another colour shows that the image was drawn there.
 */
#include "platform/ui/picture.h"

#include "platform/ui/form.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>


namespace platform::ui {
namespace {

// The width and height are the expected natural size in pixels. The width must stay below the
// picture's 120, or there is no strip to the right in which to look for stray drawing.
struct ResourceCase {
    const char* name;
    const char* path;
    int width;
    int height;
};
void PrintTo(const ResourceCase& row, std::ostream* out) { *out << row.name; }

class PictureResource : public testing::TestWithParam<ResourceCase> {};

// Each format the window uses decodes from the executable's resources at its natural size, and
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
    const test::Image shown = test::Capture(HwndOf(picture));
    EXPECT_FALSE(shown.AllAre({0, 0, c.width, c.height}, RGB(255, 255, 255)));
    EXPECT_TRUE(shown.AllAre({c.width, 0, 120, 160}, RGB(255, 255, 255))) << "drawn beyond its size";
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureResource,
                         testing::Values(ResourceCase{"jpeg", ":/images/handset.jpg", 53, 124},
                                         ResourceCase{"grey_jpeg", ":/images/header.jpg", 29, 45},
                                         ResourceCase{"gif", ":/images/link.gif", 16, 16},
                                         ResourceCase{"png", ":/images/icon-48.png", 48, 48}),
                         [](const testing::TestParamInfo<ResourceCase>& info) { return std::string(info.param.name); });

// A red 4 x 4 BMP written under a name with a non-ASCII letter: any path that is not a resource is
// a file, read by its UTF-8 name.
std::string RedImageFile() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The literal is split after \xB8 because a hex escape takes in every hex digit that follows,
    // and the d of "d.bmp" is one.
    const std::string path = detail::Narrow(folder) + "r\xC3\xB8" "d.bmp";
    // The size field is 102: 14 and 40 bytes of headers, then 16 pixels of 3 bytes. A row of 4
    // pixels is 12 bytes, already a multiple of four, so no padding is needed.
    std::string file = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                        40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0};
    // The list above holds 38 bytes; the zeros fill the rest of the info header up to 54, where
    // the pixels start.
    file.resize(54, '\0');
    for (int i = 0; i < 16; ++i) file += std::string{30, 30, static_cast<char>(200)};  // BGR
    const HANDLE handle = CreateFileW(detail::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(handle, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
    CloseHandle(handle);
    return path;
}

TEST(Picture, DrawsAtNaturalSizeOrStretched) {
    Form parent("parent");
    parent.SetClientSize(40, 40);
    Picture picture(&parent, "header");
    picture.SetBounds(0, 0, 20, 20);
    const std::string file = RedImageFile();
    ASSERT_TRUE(picture.SetImage(file));
    EXPECT_EQ(picture.ImageWidth(), 4);
    parent.Show();

    const COLORREF red = RGB(200, 30, 30);
    test::Image shown = test::Capture(HwndOf(parent));
    EXPECT_EQ(shown.At(1, 1), red);
    // (15, 15) lies inside the 20 x 20 bounds but outside the 4 x 4 image, so it tells natural
    // size from stretched.
    EXPECT_EQ(shown.At(15, 15), RGB(255, 255, 255));

    picture.SetStretch(true);
    shown = test::Capture(HwndOf(parent));
    EXPECT_EQ(shown.At(15, 15), red);
    EXPECT_EQ(shown.At(25, 25), RGB(255, 255, 255));
    DeleteFileW(detail::Widen(file).c_str());

    // A failed load also drops the image held before: the size falls back to 0 and nothing red is
    // left, although stretching is still on.
    EXPECT_FALSE(picture.SetImage(":/no/such/image.png"));
    EXPECT_EQ(picture.ImageWidth(), 0);
    EXPECT_EQ(picture.ImageHeight(), 0);
    EXPECT_TRUE(test::Capture(HwndOf(parent)).AllAre({0, 0, 40, 40}, RGB(255, 255, 255)));
}

}  // namespace
}  // namespace platform::ui
