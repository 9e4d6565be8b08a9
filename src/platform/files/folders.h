// The program folder and the folders the program creates in it.
#pragma once

#include <string>

namespace platform {

// The folder that holds the running executable, ending with "/". Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolder(std::string folder);

bool DirectoryExists(const std::string& path);
// Creates one folder level. On failure `error` names the folder and the system's reason.
bool CreateFolder(const std::string& path, std::string& error);

}  // namespace platform
