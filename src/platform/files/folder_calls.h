// The file calls that work below a folder held open, one set per system (posix/, win32/), beside
// those of file_calls.h. A name opened below an open folder is looked up in that folder and no
// other: renaming or replacing the folder's path meanwhile changes nothing, and a link in the
// folder's place, or in the file's, is refused instead of followed.
#pragma once

#include <string>

#include "platform/files/file_calls.h"

namespace platform::file_calls {

// Opens the folder at `path` to open names below it (links in `path` are followed: it is the one
// the user named). Closed with CloseFile.
SystemError OpenFolderHandle(const std::string& path, FileHandle& folder);
// Opens the folder `name` in the open `folder`; a link there is refused.
SystemError OpenFolderBelow(FileHandle folder, const std::string& name, FileHandle& child);
// Opens the file `name` in the open `folder` to read it, as OpenToRead does; a link there is
// refused, and a FIFO does not wait for a writer. The caller checks that it is a plain file.
SystemError OpenFileBelow(FileHandle folder, const std::string& name, FileHandle& file);
// Gives the file at `from` a second name, `to`, in the same file system; fails where it has no
// such names (FAT) or when `to` is taken.
SystemError LinkFile(const std::string& from, const std::string& to);

}  // namespace platform::file_calls
