// A batch run's live lines on a console of this test's own, read back from the console's screen:
// drawn while packages are under way, then replaced by the lines that stay, with no escape
// character ever shown. Wine's console takes the mode for control sequences and still shows them
// as characters, so there the live lines are drawn through the console's own calls.
#include <gmock/gmock.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Reply;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The program, beside the build's tests folder: <build>/tests/cli/this.exe -> <build>/ota-downloader.exe.
std::wstring ProgramPath() {
    std::vector<wchar_t> exe(32768);
    ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    return (fs::path(exe.data()).parent_path().parent_path().parent_path() / L"ota-downloader.exe").wstring();
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Every line of the console's screen buffer down to the last one written, without the blanks that
// pad each line to the buffer's width.
std::vector<std::wstring> ScreenLines(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console, &info)) return {};
    std::vector<std::wstring> lines;
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT row = 0; row < info.dwSize.Y; ++row) {
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(console, line.data(), info.dwSize.X, COORD{0, row}, &read);
        lines.push_back(line.substr(0, line.find_last_not_of(L' ') + 1));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool AnyHas(const std::vector<std::wstring>& lines, const std::wstring& part) {
    for (const std::wstring& line : lines) {
        if (line.find(part) != std::wstring::npos) return true;
    }
    return false;
}

// Starts the program with this console as its standard output and error, as cmd starts a program,
// and with no other handle of this process: the server's sockets stay here.
bool StartOnConsole(const std::wstring& program, std::wstring& command, PROCESS_INFORMATION& info) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> list(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = startup.StartupInfo.hStdError = console;
    startup.lpAttributeList = attributes;
    bool started = ::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                   ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &console,
                                               sizeof console, nullptr, nullptr);
    started = started && ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                          EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &info);
    if (started) ::CloseHandle(info.hThread);
    ::DeleteProcThreadAttributeList(attributes);
    ::CloseHandle(console);
    return started;
}

// Answers one request only when the test lets it go, so that a package stays under way for as
// long as the test looks at the screen.
class Gate {
public:
    void Open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(120), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(ConsoleLive, LiveLinesAreDrawnAndReplacedWithNoEscapeOnTheScreen) {
    // A console of this test's own, empty.
    ::FreeConsole();
    if (!::AllocConsole()) GTEST_SKIP() << "no console could be made (error " << ::GetLastError() << ")";
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    // Wide enough that no line of the run wraps (the temporary folder's path is long), so that each
    // line is a row of the screen; the live lines fit any width of 80 or more.
    ASSERT_TRUE(::SetConsoleScreenBufferSize(console, COORD{300, 200}));

    testsupport::HttpServer server;
    testsupport::TempFolder temp;
    Gate gate;
    server.on("/fast.jad", Reply::ok("MIDlet-Name: Fast\nRIM-COD-URL: fast.cod\n"));
    server.on("/fast.cod", Reply::ok("\xDE\xC0\xFF\xFF" + std::string(1000, 'f')));
    server.on("/slow.jad", Reply::ok("MIDlet-Name: Slow\nRIM-COD-URL: slow.cod\n"));
    server.handle([&gate](const testsupport::Request& request) -> std::optional<Reply> {
        if (request.target != "/slow.cod") return std::nullopt;
        gate.Wait();
        return Reply::ok("\xDE\xC0\xFF\xFF" + std::string(2000, 's'));
    });

    const std::wstring program = ProgramPath();
    std::wstring command = L"\"" + program + L"\" --batch -j 2 -o \"" + temp.path().wstring() + L"\" " +
                           Wide(server.url("/fast.jad")) + L" " + Wide(server.url("/slow.jad"));
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(StartOnConsole(program, command, info));

    // The fast package is stored while the slow one waits: its lines above, the live lines below.
    std::vector<std::wstring> live;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !AnyHas(live, L"1/2 packages done")) {
        ::WaitForSingleObject(info.hProcess, 20);
        live = ScreenLines(console);
    }
    gate.Open();
    const bool ended = ::WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(info.hProcess, 1);
    ::CloseHandle(info.hProcess);
    ASSERT_TRUE(ended) << "the run did not end";
    const std::vector<std::wstring> last = ScreenLines(console);
    ::CloseHandle(console);

    EXPECT_THAT(live, Contains(StartsWith(L"1/2 packages done, 0 failed, ")));
    EXPECT_TRUE(AnyHas(live, L"fast.cod"));
    EXPECT_THAT(live, Contains(AllOf(HasSubstr(L"slow"), Not(HasSubstr(L"packages done")))));
    std::vector<std::wstring> seen = live;
    seen.insert(seen.end(), last.begin(), last.end());
    for (const std::wstring& line : seen) {
        EXPECT_EQ(line.find(L'\x1b'), std::wstring::npos) << "shown: " << testing::PrintToString(line);
    }
    // What stays: each package's lines and the summary, one after the other from the top, the live
    // lines gone without a trace.
    ASSERT_FALSE(last.empty());
    EXPECT_THAT(last.back(), StartsWith(L"stored 2, up to date 0, failed 0, "));
    EXPECT_THAT(last, Not(Contains(HasSubstr(L"packages done"))));
    EXPECT_THAT(last, Not(Contains(std::wstring())));
    EXPECT_TRUE(AnyHas(last, L"fast.cod"));
    EXPECT_TRUE(AnyHas(last, L"slow.cod"));
}

}  // namespace
