// The batch mode's options, as the command line gave them.
#pragma once

#include "app/command_line.h"
#include "cli/batch.h"

namespace shell {

// The options of `line`, a --batch command line: its addresses (none when they are to come from
// standard input or, with --find, from the archive's index), folder, limits and archive.
BatchOptions FromCommandLine(const CommandLine& line);

}  // namespace shell
