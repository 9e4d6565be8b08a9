// A console shows the bytes a program writes in its own code page, so UTF-8 text would turn into
// "Caf├": the console's streams are given a pipe instead, and a thread of this program hands what
// comes through to the console as characters (WriteConsoleW). A stream that goes to a file or a
// pipe keeps the program's UTF-8 bytes.
#include "platform/desktop/console_text.h"
#include "platform/desktop/win32/console_screen.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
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

// Until every writer of the pipe has closed it.
void RelayToConsole(HANDLE pipe, HANDLE console, ConsoleControls controls) {
    ConsoleScreen screen(console, controls);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, static_cast<DWORD>(sizeof buffer), &got, nullptr) && got > 0) {
        screen.Write(buffer, got);
    }
    screen.Finish();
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
    ConsoleControls controls = ConsoleControls::kNone;
    bool errorIsTerminal = false;
};

ConsoleText::ConsoleText() {
    auto relay = std::make_unique<Relay>();
    for (std::FILE* stream : {stdout, stderr}) {
        if (IsConsole(StreamHandle(stream))) relay->streams.push_back(stream);
    }
    if (relay->streams.empty()) return;
    // Both streams on the console share one pipe, so that their lines keep the order they were
    // written in. The console is the one standard error reaches, when it reaches one: that is
    // where the live lines are drawn.
    relay->console = Duplicate(StreamHandle(relay->streams.back()));
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (relay->console == nullptr || !::CreatePipe(&reader, &writer, nullptr, 0)) {
        if (relay->console != nullptr) ::CloseHandle(relay->console);
        return;
    }
    ::GetConsoleMode(relay->console, &relay->consoleMode);
    relay->controls = SetUpConsoleControls(relay->console, relay->consoleMode);
    // Lines are redrawn in place wherever the console can move its cursor, one way or the other.
    relay->errorIsTerminal = relay->streams.back() == stderr && relay->controls != ConsoleControls::kNone;
    Redirect(relay->streams, writer);
    for (std::FILE* stream : relay->streams) std::setvbuf(stream, nullptr, _IONBF, 0);
    relay->thread = std::thread(RelayToConsole, reader, relay->console, relay->controls);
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
