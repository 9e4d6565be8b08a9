// The unified diff that a failed comparison with a reference file shows, and the comparison itself.
#include "support/reference_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {
namespace {

// The whole diff is compared as one string, so headers, context and the order of removed and added
// lines are all pinned together.
TEST(UnifiedDiff, ShowsEachChangeWithItsContext) {
    struct Row {
        const char* name;
        std::string expected;
        std::string produced;
        std::string diff;
    };
    const std::string twelve = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
    const std::vector<Row> rows = {
        {"equal texts", "a\nb\n", "a\nb\n", ""},
        {"both empty", "", "", ""},
        {"one line changed", "a\nb\nc\n", "a\nB\nc\n", "--- ref\n+++ out\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        {"changes far apart get hunks of their own", twelve, "1\nx\n3\n4\n5\n6\n7\n8\n9\n10\ny\n12\n",
         "--- ref\n+++ out\n@@ -1,5 +1,5 @@\n 1\n-2\n+x\n 3\n 4\n 5\n"
         "@@ -8,5 +8,5 @@\n 8\n 9\n 10\n-11\n+y\n 12\n"},
        {"changes close together share one", twelve, "1\n2\n3\nx\n5\n6\n7\n8\n9\ny\n11\n12\n",
         "--- ref\n+++ out\n@@ -1,12 +1,12 @@\n 1\n 2\n 3\n-4\n+x\n 5\n 6\n 7\n 8\n 9\n-10\n+y\n 11\n 12\n"},
        {"lines added to an empty text", "", "a\n", "--- ref\n+++ out\n@@ -0,0 +1,1 @@\n+a\n"},
        {"a missing last line break", "a\nb\n", "a\nb", "--- ref\n+++ out\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
        {"a CR that differs is shown", "a\r\n", "a\n", "--- ref\n+++ out\n@@ -1,1 +1,1 @@\n-a\\x0D\n+a\n"},
    };
    for (const Row& row : rows) {
        // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(UnifiedDiff(row.expected, row.produced, "ref", "out"), row.diff);
    }
}

TEST(MatchesReference, ComparesWithTheFileAndNamesAMissingOne) {
    // Rewriting the references would replace this one with the changed text below.
    if (const char* update = std::getenv("OTA_UPDATE_REFS"); update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "the references are being rewritten";
    // The stored reference must hold exactly this text, its final line break included.
    EXPECT_TRUE(MatchesReference("A reference file, compared byte for byte.\n", "reference_file"));
    const ::testing::AssertionResult changed = MatchesReference("A reference file, changed.\n", "reference_file");
    EXPECT_FALSE(changed);
    // Only the two changed lines are looked for, so the headers around them may change without
    // breaking this test.
    EXPECT_NE(std::string(changed.message()).find("-A reference file, compared byte for byte.\n"
                                                  "+A reference file, changed.\n"),
              std::string::npos)
        << changed.message();
    // Even an empty text must fail against a reference that does not exist.
    const ::testing::AssertionResult missing = MatchesReference("", "no such reference");
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("no such reference.ref"), std::string::npos) << missing.message();
}

}  // namespace
}  // namespace testsupport
