// The file system calls that platform::files is built on, one set per system (posix/, win32/). The
// rules (temporary names, staging and publishing, what a leftover is, the wording of failures) are
// written once over them, in the files beside this header.
//
// Paths are the program's own: bytes, with "/" (on Windows "\" as well) between folders. A call
// that can fail returns the system's error number, 0 when it succeeded. Besides these, a backend
// defines DirectoryExists and PathExists (folders.h), which are nothing but a file call each.
// No rule decides anything by a process id: an id means nothing in another pid namespace or on
// another machine sharing the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::file_calls {

// errno on POSIX, GetLastError() on Windows; 0 means success.
using SystemError = unsigned long;

// The system's own words for `code`.
std::string Reason(SystemError code);
// Whether `code` says that the name is already taken, by a file or a folder.
bool NameTaken(SystemError code);
// Whether `code` says that nothing has the name (or a folder on the way to it is not one).
bool NothingThere(SystemError code);
// Whether `code` says that the program may not open the file (or search a folder on the way).
bool AccessDenied(SystemError code);
// Whether `code` is OpenToReadRefusingLinks refusing a link.
bool LinkRefused(SystemError code);
// The reason given when a folder stands where a file must go.
std::string FolderInTheWay();
// The characters that separate folders in a path.
std::string_view Separators();
// The one of them that the system's own programs show.
char ShownSeparator();

// The folder of the running executable, ending with "/"; empty when the system cannot tell.
std::string ExecutableFolder();
// Whether the program may create files in `folder`.
bool CanWriteIn(const std::string& folder);

// Creates one folder level.
SystemError MakeFolder(const std::string& path);
// Creates a folder for the program's own use unless one is there already.
SystemError EnsurePrivateFolder(const std::string& path);
// The names in `folder`, without "." and "..", as the program spells them.
std::vector<std::string> FolderEntries(const std::string& folder);
// Removes the file or the folder at `path` with everything in it; what cannot be removed stays.
void RemoveTree(const std::string& path);

// An open file: a file descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
// No open file (-1 is also Windows' INVALID_HANDLE_VALUE).
constexpr FileHandle kNoFile = -1;

// Creates and opens `path` for writing; fails with a NameTaken() code when it exists.
SystemError CreateNewFile(const std::string& path, FileHandle& file);
// The same, for a file that others may read while it is written (on Windows a file being written is
// otherwise closed to every other opener).
SystemError CreateNewReadableFile(const std::string& path, FileHandle& file);
SystemError WriteAll(FileHandle file, const char* data, std::size_t size);
SystemError CloseFile(FileHandle file);
void RemoveFile(const std::string& path);

// Renames a file, replacing one of the same name at `to`; a reader sees the old file or the new.
SystemError RenameReplacing(const std::string& from, const std::string& to);
// Renames a folder; never replaces anything at `to`.
SystemError RenameFolder(const std::string& from, const std::string& to);
// Makes the names created and renamed in `folder` durable; fails when the folder is not there.
SystemError FlushFolderEntries(const std::string& folder);
// The same where a failure changes nothing for the caller.
void SyncFolder(const std::string& folder);
// Forces the bytes of one file to disk.
SystemError FlushFile(const std::string& path);
// Opens an existing file only to force its bytes to disk (FlushOpenFile, then CloseFile).
SystemError OpenToFlush(const std::string& path, FileHandle& file);
// Starts writing the file's bytes to disk without waiting, so that a later FlushOpenFile of a
// batch of files finds them written and pays for the file system's own records once, not once per
// file. Nothing to do where the system has no such call.
void StartWriteback(FileHandle file);
// Forces the bytes written through `file` to disk (with what is needed to read them back, such as
// the file's size), and nothing else: never another file or program's writes.
SystemError FlushOpenFile(FileHandle file);
// Opens an existing file to read it while other programs may rename, replace or remove it: the
// open file keeps the bytes it had, whatever happens to its name. Never waits (a FIFO does not
// wait for a writer).
SystemError OpenToRead(const std::string& path, FileHandle& file);
// The same for a file that must be the program's own: a link at `path` is opened as itself (and
// so refused by DescribeFile on Windows, by the open with a LinkRefused() code on POSIX), never
// followed; a folder opens too, for DescribeFile to refuse.
SystemError OpenToReadRefusingLinks(const std::string& path, FileHandle& file);
// What the system says of an open file.
struct FileFacts {
    bool regular = false;             // a plain file: no folder, device, FIFO or link
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // since 1970-01-01 UTC
    std::uint64_t identity = 0;        // tells this file from one that replaced it under its name
};
SystemError DescribeFile(FileHandle file, FileFacts& facts);
// Reads up to `size` bytes at `offset`; `got` is 0 at the end of the file.
SystemError ReadAt(FileHandle file, std::int64_t offset, char* buffer, std::size_t size, std::size_t& got);
// `path` made absolute, with every link and alias resolved, in the form this system's own calls
// give back, so that two resolved paths compare as text.
SystemError ResolvePath(const std::string& path, std::string& resolved);

// Locks that the system drops when their holder closes the file or ends, however it ends (flock on
// POSIX, LockFileEx on Windows). A lock belongs to the open file, so two opens in one process
// exclude each other as two processes do.
//
// Opens `path` for locking, creating it when missing.
SystemError OpenLockFile(const std::string& path, FileHandle& file);
// Opens an existing file only to ask whether someone holds its lock. Fails when the file is gone,
// and on Windows while its writer keeps it to itself.
SystemError OpenToTestLock(const std::string& path, FileHandle& file);
// Takes the lock when no one holds it (`taken`), without waiting; `taken` stays false when someone
// does. An error only when the lock cannot be asked for at all.
SystemError LockIfFree(FileHandle file, bool& taken);
// Takes the lock when no one holds it; false when someone does.
bool TryLock(FileHandle file);
// Whether `file` is still the file at `path`, not one that was removed or replaced meanwhile.
bool IsFileAt(FileHandle file, const std::string& path);

using ProcessId = unsigned long;
ProcessId CurrentProcessId();

}  // namespace platform::file_calls
