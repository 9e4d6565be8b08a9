#include "platform/desktop/arguments.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

// A Linux program always inherits its standard streams.
void UseParentConsole() {}

}  // namespace platform
