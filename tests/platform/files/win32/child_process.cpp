/*
 * Starts a second copy of the running program with pipes on its standard input and output, so that
 * a test can talk to it line by line and collect its exit code. The constructor builds the command
 * line, the pipes and the process; the other methods work on the handles it stored as integers,
 * where -1 stands for a closed or absent pipe end. Wait records the exit code once, and the
 * destructor ends a child nobody has waited for.
 */
#include "child_process.h"

#include <windows.h>

namespace testsupport {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Widens byte by byte, so 0xE9 becomes U+00E9; the unsigned char keeps bytes above 0x7F from being
// sign-extended. UTF-8 sequences are not decoded.
std::wstring Wide(const std::string& text) {
    std::wstring wide;
    for (const unsigned char c : text) wide += static_cast<wchar_t>(c);
    return wide;
}

// `word` quoted for the command line as the C runtime reads it back.
std::wstring Quoted(const std::wstring& word) {
    std::wstring quoted = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
        } else {
            // Backslashes are special only before a quote: one backslash and a quote become three
            // backslashes and a quote. Before any other character they are written as they are.
            quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
            slashes = 0;
        }
        if (c != L'\\') quoted += c;
    }
    // Doubled, so that a word ending in a backslash does not escape the closing quote.
    quoted.append(slashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

// The launcher is a POSIX notion (another namespace); Windows runs the program itself.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>&) {
    std::vector<wchar_t> exe(32768);
    ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    std::wstring command = Quoted(exe.data());
    for (const std::string& argument : arguments) command += L" " + Quoted(Wide(argument));

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!::CreatePipe(&inRead, &inWrite, &inherited, 0)) return;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0)) {
        ::CloseHandle(inRead);
        ::CloseHandle(inWrite);
        return;
    }
    // Only the child's ends are inherited.
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    started_ = ::CreateProcessW(exe.data(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                nullptr, &startup, &info);
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    // Stored even when the start failed, so that the destructor closes them.
    input_ = reinterpret_cast<std::intptr_t>(inWrite);
    output_ = reinterpret_cast<std::intptr_t>(outRead);
    if (!started_) return;
    ::CloseHandle(info.hThread);
    process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
}

ChildProcess::~ChildProcess() {
    // Ended first, or Wait below could sit out its full two minutes on a child that is still
    // running.
    if (started_ && !ended_) ::TerminateProcess(AsHandle(process_), 1);
    CloseInput();
    if (started_) {
        Wait();
        ::CloseHandle(AsHandle(process_));
    }
    if (output_ != -1) ::CloseHandle(AsHandle(output_));
}

// Reads single bytes so that nothing past the newline is taken from the pipe. An empty result
// means either an empty line or the end of the output.
std::string ChildProcess::ReadLine() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(AsHandle(output_), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        if (c != '\r') line += c;
    }
    return line;
}

void ChildProcess::WriteLine(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    if (input_ != -1) ::WriteFile(AsHandle(input_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void ChildProcess::CloseInput() {
    if (input_ == -1) return;
    ::CloseHandle(AsHandle(input_));
    input_ = -1;
}

int ChildProcess::Wait() {
    if (!started_ || ended_) return status_;
    ::WaitForSingleObject(AsHandle(process_), 120000);
    DWORD code = 0;
    ::GetExitCodeProcess(AsHandle(process_), &code);
    ended_ = true;
    status_ = static_cast<int>(code);
    return status_;
}

// Ends the process with code 9, running no destructors or exit handlers; the loop keeps the
// function from ever returning to its caller.
void DieAtOnce() { ::TerminateProcess(::GetCurrentProcess(), 9); for (;;) ::Sleep(INFINITE); }

}  // namespace testsupport
