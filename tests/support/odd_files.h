// Files that trap a reader that trusts a name: a FIFO, whose open waits for a writer; a link to a
// device that never ends; a sparse file far larger than memory, which takes no disk; and a file
// the reader may not open. Tests put them where the program expects a plain file of its own and
// run the reader under a deadline, so that a reader that hangs fails its test instead.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

enum class OddFile { kFifo, kDeviceLink, kSparse, kUnreadable };

struct OddFileCase {
    const char* name;
    OddFile kind;
};

inline constexpr OddFileCase kOddFiles[] = {
    {"a FIFO", OddFile::kFifo},
    {"a link to an endless device", OddFile::kDeviceLink},
    {"an 8 GB sparse file", OddFile::kSparse},
    {"a file the reader may not open", OddFile::kUnreadable},
};

inline constexpr std::uintmax_t kSparseSize = std::uintmax_t{8} << 30;

// The user that an unreadable file is read as when the tests run as root, whom no mode stops.
inline constexpr unsigned kNobody = 65534;

// Puts `kind` at `path` in place of whatever is there: "" when it did, otherwise why this system
// cannot have one there (the test passes the row over, saying so).
inline std::string PlantOddFile(OddFile kind, const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    switch (kind) {
    case OddFile::kSparse: {
        std::ofstream(path, std::ios::binary) << "\xDE\xC0\xFF\xFF";
        std::error_code error;
        std::filesystem::resize_file(path, kSparseSize, error);
        return error ? "no sparse file here: " + error.message() : std::string();
    }
#ifdef _WIN32
    case OddFile::kFifo:
        return "a named pipe cannot stand in a folder on Windows";
    case OddFile::kDeviceLink:
        return "links need a privilege on Windows";
    case OddFile::kUnreadable:
        return "no mode makes a file unreadable on Windows";
    }
#else
    case OddFile::kFifo:
        return ::mkfifo(path.c_str(), 0644) == 0 ? std::string() : "mkfifo failed";
    case OddFile::kDeviceLink:
        std::filesystem::create_symlink("/dev/zero", path);
        return {};
    case OddFile::kUnreadable:
        std::ofstream(path, std::ios::binary) << "\xDE\xC0\xFF\xFF secret";
        std::filesystem::permissions(path, std::filesystem::perms::none);
        return {};
    }
#endif
    return "unknown kind";
}

// Runs `work` on a thread of its own and waits a minute at most for it; false, with a failure of
// the test, when it has not ended by then. A reader stuck in opening the FIFO at `fifo` is let go
// by a writer, so that the test can end; any other that does not end ends the test program.
// For kUnreadable, when the tests run as root, the thread reads as nobody: the file-system user
// is the thread's own, and leaving root drops the privilege to read every file.
inline bool EndsInTime(OddFile kind, const std::function<void()>& work, const std::filesystem::path& fifo = {}) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread worker([kind, work, done] {
#ifndef _WIN32
        const bool asNobody = kind == OddFile::kUnreadable && ::geteuid() == 0;
        if (asNobody) ::setfsuid(kNobody);
#endif
        work();
#ifndef _WIN32
        if (asNobody) ::setfsuid(0);
#endif
        done->set_value();
    });
    static_cast<void>(kind);
    if (ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready) {
        worker.join();
        return true;
    }
    ADD_FAILURE() << "the read did not end within a minute";
#ifdef _WIN32
    static_cast<void>(fifo);
#else
    if (!fifo.empty()) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
#endif
    if (ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        worker.join();
        return false;
    }
    std::fprintf(stderr, "A read is still stuck; the test program ends here.\n");
    std::_Exit(1);
}

// Whether the reading thread may give up root's privilege as EndsInTime does: "" when it may or
// needs not, otherwise why not.
inline std::string ReadsAsNobody() {
#ifndef _WIN32
    if (::geteuid() != 0) return {};
    std::string why;
    std::thread([&] {
        ::setfsuid(kNobody);
        if (static_cast<unsigned>(::setfsuid(static_cast<uid_t>(-1))) != kNobody) why = "root cannot leave its privilege here";
        ::setfsuid(0);
    }).join();
    return why;
#else
    return {};
#endif
}

// Puts `kind` at `path` for a reader that EndsInTime runs: "" when the trap is in place and the
// reader can be caught by it, otherwise why not (the test passes the row over, saying so).
inline std::string PlantOddFileForReader(OddFile kind, const std::filesystem::path& path) {
    if (std::string why = PlantOddFile(kind, path); !why.empty()) return why;
    return kind == OddFile::kUnreadable ? ReadsAsNobody() : std::string();
}

}  // namespace testsupport
