// What the Win32 file calls share: the translation of the program's paths into the system's, and
// the removal of a whole folder.
#pragma once

#include <string>

namespace platform::detail {

// `path` (bytes, "/" or "\" as separators) as the wide path the Win32 file calls take. Bytes are
// read as the window reads them (see WideFromBytes). A path too long for the classic limit of
// MAX_PATH characters is made absolute and given the "\\?\" prefix, which lifts the limit.
std::wstring Win32Path(const std::string& path);

// Whether attributes that GetFileAttributesW gave are a folder's own. A junction, a mount point and
// a symbolic link to a folder carry the folder attribute too: the reparse-point attribute tells
// them apart, and they are links, never folders to enter or to empty.
bool IsRealFolderAttributes(unsigned long attributes);
// Whether they are a regular file's: no folder, link or device.
bool IsPlainFileAttributes(unsigned long attributes);

// Removes the file or the folder at `path` (a Win32Path) with everything in it. Read-only files go
// too. A link to a folder is removed, never what it leads to. What cannot be removed stays.
void RemoveTree(const std::wstring& path);

}  // namespace platform::detail
