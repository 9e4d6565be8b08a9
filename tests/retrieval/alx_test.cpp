// The .alx file the desktop loader installs a stored application from, compared with the reference
// files in tests/data: the identity taken from the descriptor, its texts escaped, the module files.
#include "retrieval/alx.h"
#include "retrieval/descriptor.h"

#include <gtest/gtest.h>

#include "support/reference_file.h"

#include <string>
#include <vector>

namespace retrieval {
namespace {

TEST(AlxFileBytes, WritesTheLoaderFile) {
    struct Row {
        const char* name;
        const char* reference;
        std::string descriptor;
        std::vector<std::string> modules;
    };
    const std::vector<Row> rows = {
        {"every element", "alx_every_element",
         "MIDlet-Name: Night Theme\r\n"
         "MIDlet-Description: A dark theme\r\n"
         "MIDlet-Version: 1.2.3\r\n"
         "MIDlet-Vendor: Acme\r\n"
         "MIDlet-Copyright: (c) 2009 Acme\r\n"
         "RIM-COD-Module-Name: NightTheme\r\n"
         "RIM-COD-URL: NightTheme.cod\r\n",
         {"NightTheme.cod", "NightTheme-1.cod"}},
        {"absent and empty attributes leave their element out", "alx_absent_attributes",
         "MIDlet-Name: Solo\nMIDlet-Vendor:\nRIM-COD-URL: solo.cod\n",
         {"solo.cod"}},
        {"text that needs escaping or decoding", "alx_escaped_text",
         "MIDlet-Name: Tom & Jerry's <\"Best\">\n"
         "MIDlet-Description: Caf\xC3\xA9 \x93quoted\x94\n"
         "MIDlet-Version: 1.0\x01\x1F\xEF\xBF\xBF\n"
         "MIDlet-Vendor: A\tB\n"
         "RIM-COD-URL: a&b.cod\n",
         {"a&b.cod", "caf\xE9.cod"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(testsupport::MatchesReference(AlxFileBytes(ReadDescriptor(row.descriptor), row.modules),
                                                  row.reference));
    }
}

}  // namespace
}  // namespace retrieval
