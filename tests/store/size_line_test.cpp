#include "store/size_line.h"

#include <gtest/gtest.h>

namespace retrieval {
namespace {

// The size rounded as RoundedKilobytes rounds it, the path with the system's own separators.
TEST(SizeLine, KilobytesAndThePathAsTheSystemWritesIt) {
#ifdef _WIN32
    EXPECT_EQ(SizeLine(1536, "/p/App/app.cod"), "2 KB \\p\\App\\app.cod");
#else
    EXPECT_EQ(SizeLine(1536, "/p/App/app.cod"), "2 KB /p/App/app.cod");
#endif
}

}  // namespace
}  // namespace retrieval
