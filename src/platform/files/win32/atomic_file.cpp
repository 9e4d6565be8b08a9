/*
 * Gathers a file's bytes in a new temporary file beside the target and renames it over the target
 * only in Commit. Open comes first, then the Write calls, then Commit, which flushes the buffer,
 * closes the handle and renames. A step that fails goes through Fail, which words the error for
 * the target and calls Discard to drop the temporary file; the destructor does the same for a file
 * never committed.
 */
#include "platform/files/atomic_file.h"

#include "platform/files/leftovers.h"
#include "platform/files/win32/file_system.h"
#include "platform/text/win32/wide.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

HANDLE AsHandle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count; a write that large is split.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr)) return false;
        // Advances by what the system reports as written, which may be less than the chunk.
        data += written;
        size -= written;
    }
    return true;
}

std::string CannotWrite(const std::string& path, DWORD code) {
    return "Cannot write " + path + ": " + SystemReason(code);
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

// Takes the code by value, so it is read before the calls in Discard can change the last error.
bool AtomicFile::Fail(std::string& error, int code) {
    error = CannotWrite(target_, static_cast<DWORD>(code));
    Discard();
    return false;
}

bool AtomicFile::Open(const std::string& target, std::string& error) {
    Discard();
    target_ = target;
    // The temporary file sits in the target's own folder, so that Commit is a rename within one
    // volume and never a copy. A short name, so that a target name close to the limit still fits.
    const std::string folder = detail::FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + TemporaryName("part");
        const HANDLE file = ::CreateFileW(detail::Win32Path(candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            file_ = reinterpret_cast<std::intptr_t>(file);
            temp_ = std::move(candidate);
            buffer_.reserve(kBufferSize);
            return true;
        }
        const DWORD code = ::GetLastError();
        // Only a taken name is worth another attempt; any other error would meet the next name
        // too.
        if (code != ERROR_FILE_EXISTS) return Fail(error, static_cast<int>(code));
    }
    return Fail(error, ERROR_FILE_EXISTS);
}

bool AtomicFile::Write(const char* data, std::size_t size, std::string& error) {
    if (buffer_.size() + size > kBufferSize && !Flush(error)) return false;
    // The buffer is empty here: with even one byte in it, a piece of 256 KiB passes the limit
    // above and flushes it first, so bytes reach the file in order.
    if (size >= kBufferSize)
        return WriteAll(AsHandle(file_), data, size) || Fail(error, static_cast<int>(::GetLastError()));
    buffer_.append(data, size);
    return true;
}

bool AtomicFile::Flush(std::string& error) {
    if (buffer_.empty()) return true;
    if (!WriteAll(AsHandle(file_), buffer_.data(), buffer_.size()))
        return Fail(error, static_cast<int>(::GetLastError()));
    buffer_.clear();
    return true;
}

bool AtomicFile::Commit(std::string& error) {
    if (!Flush(error)) return false;
    const bool closed = ::CloseHandle(AsHandle(file_));
    // Cleared before the check, so that Discard never closes the handle a second time.
    file_ = -1;
    if (!closed) return Fail(error, static_cast<int>(::GetLastError()));
    // Replaces an existing target in one step; a reader sees the old file or the new one.
    if (!::MoveFileExW(detail::Win32Path(temp_).c_str(), detail::Win32Path(target_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Fail(error, static_cast<int>(::GetLastError()));
    // The temporary name is gone after the rename; forgetting it leaves Discard nothing to delete.
    temp_.clear();
    return true;
}

void AtomicFile::Discard() {
    buffer_.clear();
    // The handle was opened without sharing, so the file can be deleted only once it is closed.
    if (file_ != -1) {
        ::CloseHandle(AsHandle(file_));
        file_ = -1;
    }
    if (!temp_.empty()) {
        ::DeleteFileW(detail::Win32Path(temp_).c_str());
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(bytes.data(), bytes.size(), error) && file.Commit(error);
}

}  // namespace platform
