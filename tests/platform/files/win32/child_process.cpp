#include "child_process.h"

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// A copy of this test program that runs no test. Started suspended, it stays alive until
// released; otherwise it is waited for, and its handle keeps it known to the system.
ChildProcess::ChildProcess(State state) {
    std::vector<wchar_t> exe(32768);
    ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    std::wstring command = L"\"" + std::wstring(exe.data()) + L"\" --gtest_filter=-*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // no handles: the child prints nowhere
    const DWORD flags = CREATE_NO_WINDOW | (state == kRunning ? CREATE_SUSPENDED : 0);
    PROCESS_INFORMATION info{};
    started_ = ::CreateProcessW(exe.data(), command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                &startup, &info);
    if (!started_) return;
    id_ = info.dwProcessId;
    process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
    thread_ = reinterpret_cast<std::intptr_t>(info.hThread);
    if (state == kEnded) ::WaitForSingleObject(info.hProcess, 120000);
}

void ChildProcess::Release() {
    if (!started_) return;
    const HANDLE process = reinterpret_cast<HANDLE>(process_);
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, 120000);
    ::CloseHandle(reinterpret_cast<HANDLE>(thread_));
    ::CloseHandle(process);
    started_ = false;
}

}  // namespace testsupport
