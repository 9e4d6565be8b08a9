// A terminal takes UTF-8 as it is; nothing stands between the program and its streams.
#include "platform/desktop/console_text.h"

#include <unistd.h>

namespace platform {

struct ConsoleText::Relay {};

ConsoleText::ConsoleText() = default;

ConsoleText::~ConsoleText() = default;

bool ConsoleText::ErrorIsTerminal() const { return ::isatty(STDERR_FILENO) == 1; }

bool ConsoleText::InputIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }

Result<> StartWindowedCompanion() {
    return Failure{FailureKind::kOther, {}, "there is no windowed companion on this system"};
}

}  // namespace platform
