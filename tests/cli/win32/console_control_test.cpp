// Ctrl+Break sent to a batch run on the console it shares with this test: the run stops through
// its cancel, the package under way is not stored, nothing temporary stays, and the exit status
// is 128 + SIGBREAK. Run under Wine, which may not deliver console control events; the test then
// says so and is skipped.
#include <gmock/gmock.h>

#include <windows.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Reply;

// The program, beside the build's tests folder: <build>/tests/cli/this.exe -> <build>/ota-downloader.exe.
std::wstring ProgramPath() {
    std::vector<wchar_t> exe(32768);
    ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    return (fs::path(exe.data()).parent_path().parent_path().parent_path() / L"ota-downloader.exe").wstring();
}

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(ConsoleControl, CtrlBreakEndsABatchRunWithTheFolderWhole) {
    // The program reaches this console through AttachConsole, as it reaches the one it was started from.
    if (::GetConsoleWindow() == nullptr && !::AttachConsole(ATTACH_PARENT_PROCESS)) ::AllocConsole();
    testsupport::HttpServer server;
    testsupport::TempFolder temp;
    Reply slow = Reply::ok("\xDE\xC0\xFF\xFF" + std::string(100000, 's'));
    slow.trickleBytes = 100;
    slow.trickleInterval = std::chrono::milliseconds(100);
    server.on("/slow.jad", Reply::ok("MIDlet-Name: Slow\nRIM-COD-URL: slow.cod\n"));
    server.on("/slow.cod", slow);

    const std::wstring program = ProgramPath();
    std::wstring command = L"\"" + program + L"\" --batch -o \"" + temp.path().wstring() + L"\" " +
                           Wide(server.url("/slow.jad"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // no handles: the program attaches to this console
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                                 nullptr, nullptr, &startup, &info));
    ::CloseHandle(info.hThread);
    ASSERT_TRUE(server.waitForRequests(2, std::chrono::seconds(60)));

    const bool sent = ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, info.dwProcessId) != 0;
    const DWORD sendError = sent ? 0 : ::GetLastError();
    const bool ended = sent && ::WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) {
        ::TerminateProcess(info.hProcess, 1);
        ::WaitForSingleObject(info.hProcess, 60000);
        ::CloseHandle(info.hProcess);
        const std::string why = sent ? "the event was accepted but not delivered"
                                     : "GenerateConsoleCtrlEvent failed with error " + std::to_string(sendError);
        if (UnderWine()) GTEST_SKIP() << "Wine cannot deliver Ctrl+Break to the program's process group: " << why;
        FAIL() << "the run did not end on Ctrl+Break: " << why;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(info.hProcess, &status);
    ::CloseHandle(info.hProcess);
    EXPECT_EQ(status, static_cast<DWORD>(128 + SIGBREAK));
    EXPECT_TRUE(fs::is_empty(temp.path()));  // no package, nothing temporary
}

}  // namespace
