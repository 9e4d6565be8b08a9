// Which leftovers a run removes on Windows, with real processes in the three states a process id
// can be in: running, ended but still held by a handle, and gone.
#include "platform/files/leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "names_on_disk.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using ::testing::UnorderedElementsAreArray;

// A copy of this test program that runs no test. Started suspended, it stays alive until the
// object goes; otherwise it is waited for.
class ChildProcess {
public:
    enum State { kRunning, kEnded };

    explicit ChildProcess(State state) {
        std::vector<wchar_t> exe(32768);
        ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        std::wstring command = L"\"" + std::wstring(exe.data()) + L"\" --gtest_filter=-*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;  // no handles: the child prints nowhere
        const DWORD flags = CREATE_NO_WINDOW | (state == kRunning ? CREATE_SUSPENDED : 0);
        started_ = ::CreateProcessW(exe.data(), command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                    &startup, &info_);
        if (started_ && state == kEnded) ::WaitForSingleObject(info_.hProcess, 120000);
    }
    ~ChildProcess() { Release(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_; }
    DWORD Id() const { return info_.dwProcessId; }
    // Ends the process if it still runs and closes our handles: the system forgets its id.
    void Release() {
        if (!started_) return;
        ::TerminateProcess(info_.hProcess, 1);
        ::WaitForSingleObject(info_.hProcess, 120000);
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
        started_ = false;
    }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

class LeftoversTest : public ::testing::Test {
protected:
    // A temporary file and a temporary folder of process `pid`; the folder holds a read-only file
    // and one with a name outside ASCII, which must not stop its removal.
    std::vector<std::wstring> PlantLeftoversOf(DWORD pid) {
        const std::wstring id = std::to_wstring(pid);
        const std::wstring file = L".ota-" + id + L"-000000000001.part";
        const std::wstring folder = L".ota-" + id + L"-000000000002.stage";
        Plant(file);
        ::CreateDirectoryW((root_ + L"\\" + folder).c_str(), nullptr);
        Plant(folder + L"\\caf\u00E9.cod");
        Plant(folder + L"\\locked.cod");
        ::SetFileAttributesW((root_ + L"\\" + folder + L"\\locked.cod").c_str(), FILE_ATTRIBUTE_READONLY);
        return {file, folder};
    }

    void Plant(const std::wstring& name) { std::ofstream(temp_.path() / name) << "x"; }

    testsupport::TempFolder temp_;
    const std::wstring root_ = temp_.path().wstring();
};

TEST_F(LeftoversTest, OnlyThoseOfEndedProcessesAreRemoved) {
    ChildProcess running(ChildProcess::kRunning);
    ChildProcess endedButHeld(ChildProcess::kEnded);
    ChildProcess gone(ChildProcess::kEnded);
    ASSERT_TRUE(running.Started() && endedButHeld.Started() && gone.Started());
    const DWORD goneId = gone.Id();
    gone.Release();

    std::vector<std::wstring> kept = PlantLeftoversOf(::GetCurrentProcessId());
    for (const std::wstring& name : PlantLeftoversOf(running.Id())) kept.push_back(name);
    PlantLeftoversOf(endedButHeld.Id());
    PlantLeftoversOf(goneId);
    // Names that only look like ours belong to someone else.
    const std::wstring dead = std::to_wstring(goneId);
    const std::wstring lookalikes[] = {L"ota-" + dead + L"-1.part", L".ota-" + dead + L".part", L".ota-x-1.part"};
    for (const std::wstring& name : lookalikes) {
        Plant(name);
        kept.push_back(name);
    }

    RemoveLeftovers(temp_.path().generic_string());
    EXPECT_THAT(testsupport::NamesOnDisk(root_), UnorderedElementsAreArray(kept));
}

}  // namespace
}  // namespace platform
