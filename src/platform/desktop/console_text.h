// Text that a program run from a console writes: UTF-8 throughout the program, characters on the
// screen.
#pragma once

#include <memory>
#include <string>

#include "platform/failure/result.h"

namespace platform {

// While it lives, what the program writes to standard output and error in UTF-8 shows as the same
// characters on a console (on Windows through WriteConsoleW, whatever the console's code page),
// and goes unchanged, as UTF-8, to a file or a pipe. Its end writes out whatever is still on its
// way, so it must outlive the last line written. One at a time, made after UseParentConsole.
class ConsoleText {
public:
    ConsoleText();
    ~ConsoleText();
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    // Whether standard error reaches a terminal on which lines are redrawn in place with the cursor
    // controls (ESC [ n A, "\r", ESC [ K, ESC [ J). On Windows a console that does not follow them
    // itself has them carried out for it; where neither can be, the answer is no.
    bool ErrorIsTerminal() const;
    // Whether standard input comes from a terminal (a person typing), not a file or a pipe.
    bool InputIsTerminal() const;

    struct Relay;

private:
    std::unique_ptr<Relay> relay_;
};

// For a console companion of a windowed program: starts the windowed program that sits beside
// this one (the same name, ending in ".exe") with this program's own arguments, and returns at
// once without waiting for it. Fails when it cannot be started.
Result<> StartWindowedCompanion();

}  // namespace platform
