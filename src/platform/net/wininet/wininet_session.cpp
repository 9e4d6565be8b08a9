#include "platform/net/wininet/wininet_session.h"

#include <map>
#include <utility>
#include <mutex>

#include "platform/text/win32/wide.h"

namespace platform::wininet {
namespace {

constexpr DWORD kConnectionsPerServer = 32;

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
    auto* completion = reinterpret_cast<Completion*>(context);
    if (completion == nullptr) return;  // a connection handle: nothing waits on it
    if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
        completion->Finish(*static_cast<const INTERNET_ASYNC_RESULT*>(information));
    } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
        // The last word WinINet says about a handle.
        delete completion;
    }
}

}  // namespace

HINTERNET Session(const std::string& agent, bool direct) {
    // Live until the process ends: a transfer that was let go may still be using its session.
    static auto* sessions = new std::map<std::pair<std::string, bool>, HINTERNET>;
    static auto* mutex = new std::mutex;
    std::lock_guard lock(*mutex);
    const std::pair key(agent, direct);
    if (const auto found = sessions->find(key); found != sessions->end()) return found->second;

    // WinINet holds back requests beyond a few per server; the host gate decides that instead.
    static const bool raised = [] {
        DWORD most = kConnectionsPerServer;
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &most, sizeof most);
        ::InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &most, sizeof most);
        return true;
    }();
    (void)raised;
    // Straight to the server, whatever proxy the system names; otherwise through the system's.
    const DWORD access = direct ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PRECONFIG;
    HINTERNET session = ::InternetOpenW(WideFromBytes(agent).c_str(), access, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    if (session == nullptr) return nullptr;
    if (::InternetSetStatusCallbackW(session, OnStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
        const DWORD error = ::GetLastError();
        ::InternetCloseHandle(session);
        ::SetLastError(error);
        return nullptr;
    }
    sessions->emplace(key, session);
    return session;
}

Completion::Completion(std::shared_ptr<Monitor> transferMonitor, std::size_t bufferSize)
    : monitor(std::move(transferMonitor)), buffer(bufferSize) {}

void Completion::Finish(const INTERNET_ASYNC_RESULT& outcome) {
    monitor->Notify([&] {
        result = outcome;
        finished = true;
    });
}

std::string ErrorText(DWORD code) {
    // WinINet's own codes have their texts in wininet.dll; the system's own are found after them.
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = ::FormatMessageW(flags, ::GetModuleHandleW(L"wininet.dll"), code, 0,
                                          reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '.' || static_cast<unsigned char>(message.back()) <= ' '))
        message.pop_back();
    // Not every version of wininet.dll carries a text for every code.
    return message.empty() ? "WinINet error " + std::to_string(code) : message;
}

}  // namespace platform::wininet
