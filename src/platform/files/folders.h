// The program folder and the folders the program creates in it.
#pragma once

#include <string>
#include <vector>

#include "platform/failure/result.h"

namespace platform {

// The folder that holds the running executable, ending with "/". Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolder(std::string folder);

// The file whose presence beside the executable makes a copy portable. The portable zip and the
// build tree carry it; an installed copy (the installer, `cmake --install`, the Debian package)
// does not.
extern const char kPortableMarker[];

// Where application folders are stored: the program folder for a portable copy that can write
// there, otherwise the fallback folder (the user's download folder), which is created when
// missing. An installed copy never stores beside itself, even where it could (run as root, or
// installed into a folder of the user's own). Both end with "/".
std::string StorageFolder();
void SetFallbackFolder(std::string folder);

// A folder at `path`, or a link that leads to one.
bool DirectoryExists(const std::string& path);
// A folder at `path` itself: never a link to one, nor on Windows any other reparse point (a
// junction, a mount point). Only such a folder is one the program may have made and may empty.
bool IsRealFolder(const std::string& path);
// A regular file at `path` itself: no link, folder, FIFO or device.
bool IsPlainFile(const std::string& path);
// Anything at all at `path`, a dangling link included.
bool PathExists(const std::string& path);
// The names of the files and folders in `folder`, without "." and "..", in byte order; empty when
// the folder cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);
// Creates one folder level. A failure names the folder and the system's reason.
Result<> CreateFolder(const std::string& path);

}  // namespace platform
