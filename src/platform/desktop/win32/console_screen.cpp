#include "platform/desktop/win32/console_screen.h"

#include <algorithm>

namespace platform {
namespace {

constexpr char kEscape = '\x1b';
// Longer than any sequence this program writes: what runs on past it is no sequence of ours, and
// is let go rather than held without end.
constexpr std::size_t kLongestSequence = 32;

// How many bytes at the end of `bytes` start a UTF-8 sequence that the next piece completes.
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

// Where the escape sequence at `escape` ends (one past its last byte); npos while the text cuts it
// short. A control sequence is ESC [, parameter bytes, and a final byte; any other escape is two
// bytes long.
std::size_t SequenceEnd(const std::string& text, std::size_t escape) {
    if (escape + 1 >= text.size()) return std::string::npos;
    if (text[escape + 1] != '[') return escape + 2;
    std::size_t at = escape + 2;
    while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x3F) ++at;
    if (at - escape > kLongestSequence) return at;
    if (at == text.size()) return std::string::npos;
    // A byte that cannot end a sequence is text again, the broken sequence before it left out.
    return text[at] >= 0x40 && text[at] <= 0x7E ? at + 1 : at;
}

// The number a control sequence is given; -1 for anything but digits (several numbers, a private
// marker), which no control here takes.
int Parameter(const std::string& text) {
    if (text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return text.empty() ? 0 : std::stoi(text);
}

// Blanks `cells` cells from `at` on, in the colours the console writes in.
void Blank(HANDLE console, COORD at, DWORD cells, WORD attributes) {
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console, L' ', cells, at, &done);
    ::FillConsoleOutputAttribute(console, attributes, cells, at, &done);
}

// Writes a sequence that leaves the cursor where it was (save it, restore it) and says whether the
// cursor stayed: a console that shows the sequence as characters has moved it on. What was shown
// is taken back, characters and colours.
bool FollowsSequences(HANDLE console, const CONSOLE_SCREEN_BUFFER_INFO& before) {
    static const wchar_t kProbe[] = L"\x1b" L"7" L"\x1b" L"8";
    constexpr DWORD kCells = 4;
    const COORD at = before.dwCursorPosition;
    wchar_t characters[kCells] = {};
    WORD colours[kCells] = {};
    DWORD done = 0;
    ::ReadConsoleOutputCharacterW(console, characters, kCells, at, &done);
    ::ReadConsoleOutputAttribute(console, colours, kCells, at, &done);
    ::WriteConsoleW(console, kProbe, kCells, &done, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO after{};
    if (::GetConsoleScreenBufferInfo(console, &after) && after.dwCursorPosition.X == at.X &&
        after.dwCursorPosition.Y == at.Y) {
        return true;
    }
    ::WriteConsoleOutputCharacterW(console, characters, kCells, at, &done);
    ::WriteConsoleOutputAttribute(console, colours, kCells, at, &done);
    ::SetConsoleCursorPosition(console, at);
    return false;
}

}  // namespace

ConsoleControls SetUpConsoleControls(HANDLE console, DWORD mode) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (!::GetConsoleScreenBufferInfo(console, &before)) return ConsoleControls::kNone;
    if (!::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return ConsoleControls::kConsoleCalls;
    // The check needs room on the cursor's line: written past its end, the probe would wrap and
    // might scroll the screen, which cannot be taken back. Without room the console's calls do.
    const bool room = before.dwCursorPosition.X + 4 < before.dwSize.X;
    if (room && FollowsSequences(console, before)) return ConsoleControls::kSequences;
    ::SetConsoleMode(console, mode);
    return ConsoleControls::kConsoleCalls;
}

void ConsoleScreen::Write(const char* bytes, std::size_t size) {
    pending_.append(bytes, size);
    std::size_t at = 0;
    while (at < pending_.size()) {
        const std::size_t escape =
            controls_ == ConsoleControls::kSequences ? std::string::npos : pending_.find(kEscape, at);
        if (escape == std::string::npos) {
            const std::size_t end = pending_.size() - IncompleteTail(pending_.data() + at, pending_.size() - at);
            WriteText(at, end);
            at = end;
            break;
        }
        WriteText(at, escape);
        const std::size_t end = SequenceEnd(pending_, escape);
        if (end == std::string::npos) {
            at = escape;
            break;
        }
        if (pending_[escape + 1] == '[' && end - escape >= 3) {
            CarryOut(pending_[end - 1], pending_.substr(escape + 2, end - escape - 3));
        }
        at = end;
    }
    pending_.erase(0, at);
}

void ConsoleScreen::Finish() {
    if (controls_ == ConsoleControls::kSequences || pending_.empty() || pending_.front() != kEscape) {
        WriteText(0, pending_.size());
    }
    pending_.clear();
}

void ConsoleScreen::WriteText(std::size_t from, std::size_t to) {
    if (to > from) WriteCharacters(console_, pending_.data() + from, to - from);
}

// Up (A), erase to the end of the line (K) and to the end of the screen (J); whatever else is
// left out. The screen is the console's window: what lies below it was never shown.
void ConsoleScreen::CarryOut(char command, const std::string& parameter) const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const int number = Parameter(parameter);
    if (controls_ != ConsoleControls::kConsoleCalls || number < 0 || !::GetConsoleScreenBufferInfo(console_, &info)) {
        return;
    }
    const COORD at = info.dwCursorPosition;
    const DWORD width = static_cast<DWORD>(std::max<SHORT>(info.dwSize.X - at.X, 0));
    if (command == 'A') {
        const SHORT up = static_cast<SHORT>(std::max(number, 1));
        ::SetConsoleCursorPosition(console_, COORD{at.X, static_cast<SHORT>(std::max(at.Y - up, 0))});
    } else if (command == 'K' && number == 0) {
        Blank(console_, at, width, info.wAttributes);
    } else if (command == 'J' && number == 0) {
        const DWORD below = static_cast<DWORD>(std::max<SHORT>(info.srWindow.Bottom - at.Y, 0));
        Blank(console_, at, width + below * static_cast<DWORD>(info.dwSize.X), info.wAttributes);
    }
}

}  // namespace platform
