// A console shows the bytes a program writes in its own code page, so UTF-8 text would turn into
// "Caf├": the console's streams are given a pipe instead, and a thread of this program hands what
// comes through to the console as characters (WriteConsoleW). A stream that goes to a file or a
// pipe keeps the program's UTF-8 bytes.
#include "platform/desktop/console_text.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace platform {
namespace {

HANDLE StreamHandle(std::FILE* stream) { return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))); }

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

HANDLE Duplicate(HANDLE handle) {
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, handle, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
    return copy;
}

// How many bytes at the end of `bytes` start a UTF-8 sequence that the next read completes.
std::size_t IncompleteTail(const char* bytes, std::size_t size) {
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Bytes that are not UTF-8 show as the replacement character.
void WriteCharacters(HANDLE console, const char* bytes, std::size_t size) {
    if (size == 0) return;
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), text.data(), count);
    for (DWORD done = 0, offset = 0; offset < text.size(); offset += done) {
        const auto left = static_cast<DWORD>(text.size() - offset);
        if (!::WriteConsoleW(console, text.data() + offset, left, &done, nullptr) || done == 0) return;
    }
}

// Until every writer of the pipe has closed it.
void RelayToConsole(HANDLE pipe, HANDLE console) {
    char buffer[4096];
    std::size_t kept = 0;
    DWORD got = 0;
    while (::ReadFile(pipe, buffer + kept, static_cast<DWORD>(sizeof buffer - kept), &got, nullptr) && got > 0) {
        const std::size_t size = kept + got;
        const std::size_t tail = IncompleteTail(buffer, size);
        WriteCharacters(console, buffer, size - tail);
        std::memmove(buffer, buffer + size - tail, tail);
        kept = tail;
    }
    WriteCharacters(console, buffer, kept);
    ::CloseHandle(pipe);
}

// Points the streams' descriptor at `handle`, which it takes over; the descriptor's former handle
// is closed.
void Redirect(const std::vector<std::FILE*>& streams, HANDLE handle) {
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_TEXT);
    for (std::FILE* stream : streams) {
        std::fflush(stream);
        ::_dup2(descriptor, ::_fileno(stream));
    }
    ::_close(descriptor);
}

}  // namespace

struct ConsoleText::Relay {
    HANDLE console = nullptr;  // where the streams went before, written to by the thread
    DWORD consoleMode = 0;     // given back at the end: the console is shared with the shell
    std::vector<std::FILE*> streams;
    std::thread thread;
    bool errorIsTerminal = false;
};

ConsoleText::ConsoleText() {
    auto relay = std::make_unique<Relay>();
    for (std::FILE* stream : {stdout, stderr}) {
        if (IsConsole(StreamHandle(stream))) relay->streams.push_back(stream);
    }
    if (relay->streams.empty()) return;
    // Both streams on the console share one pipe, so that their lines keep the order they were
    // written in.
    relay->console = Duplicate(StreamHandle(relay->streams.front()));
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (relay->console == nullptr || !::CreatePipe(&reader, &writer, nullptr, 0)) {
        if (relay->console != nullptr) ::CloseHandle(relay->console);
        return;
    }
    ::GetConsoleMode(relay->console, &relay->consoleMode);
    // The progress line erases with a control sequence, which only a console that follows them
    // understands.
    relay->errorIsTerminal = relay->streams.back() == stderr &&
                             ::SetConsoleMode(relay->console, relay->consoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    Redirect(relay->streams, writer);
    for (std::FILE* stream : relay->streams) std::setvbuf(stream, nullptr, _IONBF, 0);
    relay->thread = std::thread(RelayToConsole, reader, relay->console);
    relay_ = std::move(relay);
}

ConsoleText::~ConsoleText() {
    if (!relay_) return;
    // The streams go back to the console itself, which closes the pipe's last writer: the thread
    // writes out what is left and ends.
    const HANDLE direct = Duplicate(relay_->console);
    if (direct != nullptr) {
        Redirect(relay_->streams, direct);
    } else {
        for (std::FILE* stream : relay_->streams) {
            std::fflush(stream);
            ::_close(::_fileno(stream));
        }
    }
    relay_->thread.join();
    ::SetConsoleMode(relay_->console, relay_->consoleMode);
    ::CloseHandle(relay_->console);
}

bool ConsoleText::ErrorIsTerminal() const { return relay_ != nullptr && relay_->errorIsTerminal; }

// The console itself, not the C runtime's isatty: that one says "a character device" (a console,
// but NUL and a serial port too), and answers with a flag bit rather than 1.
bool ConsoleText::InputIsTerminal() const { return IsConsole(StreamHandle(stdin)); }

}  // namespace platform
