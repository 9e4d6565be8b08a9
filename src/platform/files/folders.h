// The program folder and the folders the program creates in it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The folder that holds the running executable, ending with "/". Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolder(std::string folder);

// Where application folders are stored: the program folder when it can be written (a portable
// copy), otherwise the fallback folder (for an installed copy, the user's download folder), which
// is created when missing. Both end with "/".
std::string StorageFolder();
void SetFallbackFolder(std::string folder);

bool DirectoryExists(const std::string& path);
// Anything at all at `path`, a dangling link included.
bool PathExists(const std::string& path);
// The names in `folder`, without "." and "..", in no particular order; none when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// Reads the whole file at `path` into `bytes`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Creates one folder level. On failure `error` names the folder and the system's reason.
bool CreateFolder(const std::string& path, std::string& error);

}  // namespace platform
