// What the relay hands a console that shows control sequences as characters, however the pipe cuts
// the stream into pieces: the controls carried out, other sequences left out, characters whole.
#include "platform/desktop/win32/console_screen.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// The first rows of `buffer`, without the blanks that pad them.
std::vector<std::wstring> Rows(HANDLE buffer, SHORT count) {
    std::vector<std::wstring> rows;
    std::wstring row(80, L' ');
    for (SHORT y = 0; y < count; ++y) {
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(buffer, row.data(), 80, COORD{0, y}, &read);
        rows.push_back(row.substr(0, row.find_last_not_of(L' ') + 1));
    }
    return rows;
}

TEST(ConsoleScreen, ControlsCutAtAnyByteAreCarriedOutThroughTheConsole) {
    if (::GetConsoleWindow() == nullptr) {
        ::FreeConsole();
        if (!::AllocConsole()) GTEST_SKIP() << "no console could be made (error " << ::GetLastError() << ")";
    }
    // Live lines drawn, redrawn shorter, then cleared for a line that stays; a colour sequence and
    // a two-byte escape are no controls of ours; "é" and "€" are two and three bytes long.
    const std::string stream = "one\n\xC3\xA9t\xE2\x82\xAC long line\n\x1b[2A\r\x1b[Kone\n\x1b[Kshort\n\x1b[J"
                               "\x1b[2A\r\x1b[J\x1b[1mkept\x1b" "7 \xC3\xA9\xE2\x82\xAC\n";
    const std::vector<std::wstring> expected = {L"kept \u00E9\u20AC", L"", L""};
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        const HANDLE buffer = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                          nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(buffer, INVALID_HANDLE_VALUE);
        ConsoleScreen screen(buffer, ConsoleControls::kConsoleCalls);
        screen.Write(stream.data(), cut);
        screen.Write(stream.data() + cut, stream.size() - cut);
        screen.Finish();
        EXPECT_EQ(Rows(buffer, 3), expected);
        ::CloseHandle(buffer);
    }
}

}  // namespace
}  // namespace platform
