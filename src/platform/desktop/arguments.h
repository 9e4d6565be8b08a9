// What the program was started with, as the desktop or the shell passed it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, in UTF-8 (on Linux the bytes as given; on Windows read
// from the wide command line, so that any character survives).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard output and error reach the console the program was started from, for a program
// that writes text before or instead of opening its window. A windowed Windows program is started
// without them; elsewhere, and where they are already connected or redirected, it changes nothing.
void UseParentConsole();

}  // namespace platform
