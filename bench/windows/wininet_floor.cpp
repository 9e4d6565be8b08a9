// Windows only: the plainest WinINet client, for a floor under the Windows downloader's figures.
// Fetches URLs one after another with blocking calls (a connection, a request and a read loop per
// file, as the downloader asks for them) into OUTDIR, with none of the downloader's checks, events
// or atomic files. Under Wine, what this costs per file is Wine's own cost, not the program's.
//
// Usage: wininet_floor OUTDIR URL...   (exits 1 on the first failure)
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool Fetch(HINTERNET session, const std::wstring& url, const std::wstring& path) {
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256];
    wchar_t object[2048];
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = object;
    parts.dwUrlPathLength = 2048;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return false;
    const HINTERNET connection =
        InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    const HINTERNET request = HttpOpenRequestW(connection, L"GET", object, L"HTTP/1.0", nullptr, nullptr,
                                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                                   INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_KEEP_CONNECTION,
                                               0);
    bool ok = request != nullptr && HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ok = ok && file != INVALID_HANDLE_VALUE;
    static char buffer[64 * 1024];
    DWORD got = 0;
    while (ok && (ok = InternetReadFile(request, buffer, sizeof buffer, &got)) && got > 0) {
        DWORD written = 0;
        ok = WriteFile(file, buffer, got, &written, nullptr) && written == got;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wininet_floor OUTDIR URL...\n");
        return 2;
    }
    const HINTERNET session = InternetOpenW(L"JEDI-VCL", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    for (int i = 2; i < argc; ++i) {
        const std::wstring url = argv[i];
        const std::wstring path = std::wstring(argv[1]) + L"/" + url.substr(url.rfind(L'/') + 1);
        if (!Fetch(session, url, path)) {
            std::fprintf(stderr, "wininet_floor: %ls failed (error %lu)\n", argv[i], GetLastError());
            return 1;
        }
    }
    InternetCloseHandle(session);
    return 0;
}
