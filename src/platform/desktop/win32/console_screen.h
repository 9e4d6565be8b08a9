// What reaches a console from the program's streams: characters, and the few cursor controls that
// redraw lines in place (ESC [ n A up n lines, ESC [ K erase to the end of the line, ESC [ J erase
// to the end of the screen). Windows 10's console follows them itself; an older one, and Wine's,
// would show them as "←[K", so there the controls are carried out through the console's own calls
// and any other sequence is left out: no escape character ever reaches such a screen.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {

enum class ConsoleControls {
    kSequences,     // the console follows the control sequences itself
    kConsoleCalls,  // carried out through the console's calls
    kNone,          // neither: lines are only ever added, never redrawn
};

// Asks `console` to follow control sequences, and checks that it does: a console may take the mode
// and still show the sequences as characters (Wine's). Leaves the console in the mode that suits
// the answer; `mode` is the one it had, for the caller to give back at the end.
ConsoleControls SetUpConsoleControls(HANDLE console, DWORD mode);

// Writes UTF-8 bytes to a console as characters, a piece at a time: a character or a control
// sequence that a piece cuts short waits for the next one.
class ConsoleScreen {
public:
    ConsoleScreen(HANDLE console, ConsoleControls controls) : console_(console), controls_(controls) {}

    void Write(const char* bytes, std::size_t size);
    // Writes out what still waits, at the end of the stream; an unfinished sequence is left out.
    void Finish();

private:
    void WriteText(std::size_t from, std::size_t to);
    void CarryOut(char command, const std::string& parameter) const;

    HANDLE console_;
    ConsoleControls controls_;
    std::string pending_;  // bytes kept for the next piece
};

}  // namespace platform
