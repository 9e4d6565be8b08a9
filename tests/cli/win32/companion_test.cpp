// The console companion, ota-downloader.com, as cmd runs it: its exit status, what it writes to a
// file (UTF-8, paths with "\"), what it shows on a console (the characters themselves), and, with
// no command to run, the windowed program it starts and leaves running.
#include <gmock/gmock.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Reply;
using ::testing::HasSubstr;

// The build's top folder, above <build>/tests/cli/this.exe.
fs::path BuildFolder() {
    std::vector<wchar_t> exe(32768);
    ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    return fs::path(exe.data()).parent_path().parent_path().parent_path();
}

std::wstring Wide(const std::string& utf8) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

HANDLE Inheritable(HANDLE handle) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

// Runs the companion with `arguments`, its standard output and error going to `out` and `err`;
// its exit status, or -1 when it did not end within a minute.
long RunCompanion(const std::wstring& arguments, HANDLE out, HANDLE err) {
    const std::wstring program = (BuildFolder() / L"ota-downloader.com").wstring();
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info)) {
        ADD_FAILURE() << "cannot start the companion: error " << ::GetLastError();
        return -1;
    }
    ::CloseHandle(info.hThread);
    DWORD status = 0;
    const bool ended = ::WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(info.hProcess, 1);
    ::GetExitCodeProcess(info.hProcess, &status);
    ::CloseHandle(info.hProcess);
    return ended ? static_cast<long>(status) : -1;
}

struct Output {
    long status = -1;
    std::string out;
    std::string err;
};

// Runs the companion with its output redirected to files, as `ota-downloader ... > out.txt` does.
Output RunRedirected(const std::wstring& arguments, const fs::path& folder) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const fs::path outPath = folder / "out.txt";
    const fs::path errPath = folder / "err.txt";
    HANDLE out = ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = ::CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    Output result;
    result.status = RunCompanion(arguments, out, err);
    ::CloseHandle(out);
    ::CloseHandle(err);
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

class CompanionTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.on("/app.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\n"));
        server_.on("/app.cod", Reply::ok("\xDE\xC0\xFF\xFF main"));
        fs::create_directories(logs_);
    }

    // The batch command that stores App into a folder named Café.
    std::wstring StoreIntoCafe() const {
        return L"--batch -o \"" + cafe_.wstring() + L"\" " + Wide(server_.url("/app.jad"));
    }

    testsupport::HttpServer server_;
    testsupport::TempFolder temp_;
    const fs::path cafe_ = temp_.path() / L"Caf\u00e9";
    const fs::path logs_ = temp_.path() / L"logs";
};

// cmd's %ERRORLEVEL% is the exit status: 0 stored, 1 failed, 2 a usage error.
TEST_F(CompanionTest, ItsExitStatusSaysHowTheCommandWent) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/app.jad";
    const struct {
        const char* name;
        std::wstring arguments;
        long status;
        std::string inOut;
        std::string inErr;
    } cases[] = {
        {"version", L"--version", 0, "ota-downloader ", ""},
        {"help", L"--help", 0, "--batch", ""},
        {"stored", StoreIntoCafe(), 0, "app.cod", ""},
        {"unreachable", L"--batch -o \"" + cafe_.wstring() + L"\" " + Wide(refused), 1, "", refused},
        {"unknown option", L"--no-such-option", 2, "", "--help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Output result = RunRedirected(c.arguments, logs_);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_THAT(result.out, HasSubstr(c.inOut));
        EXPECT_THAT(result.err, HasSubstr(c.inErr));
    }
}

// Redirected, the lines are the program's own UTF-8 bytes, with the paths as Windows writes them.
TEST_F(CompanionTest, RedirectedOutputIsUtf8WithWindowsPaths) {
    const Output result = RunRedirected(StoreIntoCafe(), logs_);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string folder = Utf8(cafe_.lexically_normal().make_preferred());
    EXPECT_EQ(result.out, "0 KB " + folder + "\\App\\app.cod\r\n0 KB " + folder + "\\App\\App.alx\r\n");
    EXPECT_THAT(result.out, HasSubstr("Caf\xC3\xA9\\App"));
    EXPECT_EQ(result.out.find('/'), std::string::npos);
}

// On a console the text arrives as characters, whatever the console's code page: the screen
// holds "é", not the two characters its UTF-8 bytes would show as.
TEST_F(CompanionTest, AConsoleShowsTheCharactersThemselves) {
    // A console of this test's own: the one it may have inherited need not offer screen buffers.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << "no console: error " << ::GetLastError();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE) << "no console screen: error " << ::GetLastError();
    ::SetConsoleOutputCP(850);  // a code page in which the UTF-8 bytes of "é" are two other characters
    ASSERT_EQ(RunCompanion(StoreIntoCafe(), Inheritable(screen), Inheritable(screen)), 0);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &info));
    std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1), L' ');
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), {0, 0}, &read));
    ::CloseHandle(screen);
    shown.resize(read);
    EXPECT_NE(shown.find(L"Caf\u00e9\\App\\app.cod"), std::wstring::npos) << Utf8(fs::path(shown));
    EXPECT_NE(shown.find(L"Caf\u00e9\\App\\App.alx"), std::wstring::npos);
}

// The windowed program's window, found by its process's executable.
struct Found {
    HWND window = nullptr;
    std::wstring program;
};

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM data) {
    auto& found = *reinterpret_cast<Found*>(data);
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return TRUE;
    std::vector<wchar_t> path(32768);
    DWORD size = static_cast<DWORD>(path.size());
    const bool named = ::QueryFullProcessImageNameW(process, 0, path.data(), &size) != 0;
    ::CloseHandle(process);
    if (!named || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    if (_wcsicmp(path.data(), found.program.c_str()) != 0) return TRUE;
    found.window = window;
    return FALSE;
}

// With no command to run, the companion starts the windowed program beside it with its own
// arguments (here an address, which the window fetches at once) and returns without waiting.
TEST_F(CompanionTest, WithoutACommandItStartsTheWindowedProgramAndReturns) {
    server_.on("/gone.jad", Reply::withStatus(404, "Not Found"));
    const Output result = RunRedirected(Wide(server_.url("/gone.jad")), logs_);
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(server_.waitForRequests(1, std::chrono::seconds(60))) << "the window did not fetch the address";
    EXPECT_EQ(server_.requests().front().target, "/gone.jad");

    // The window is shown before it fetches.
    Found found{nullptr, (BuildFolder() / L"ota-downloader.exe").wstring()};
    ::EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&found));
    ASSERT_NE(found.window, nullptr) << "no window of the windowed program";
    DWORD id = 0;
    ::GetWindowThreadProcessId(found.window, &id);
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    ::PostMessageW(found.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(::WaitForSingleObject(process, 60000), WAIT_OBJECT_0) << "the window did not close";
    ::CloseHandle(process);
}

}  // namespace
