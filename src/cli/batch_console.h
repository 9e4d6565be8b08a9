// What a batch run prints, from every package under way at once: each line whole, never mixed with
// another, and on a terminal a live line per package under way and a totals line below them, redrawn
// in place at most ten times a second.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {

class BatchConsole {
public:
    struct Streams {
        std::FILE* out;  // size lines
        std::FILE* err;  // failures, notes, the live display and the summary
        bool live;       // `err` is a terminal
        bool quiet;      // failures only
    };

    BatchConsole(const Streams& streams, int lanes, int packages);
    ~BatchConsole();
    BatchConsole(const BatchConsole&) = delete;
    BatchConsole& operator=(const BatchConsole&) = delete;

    // Lines of one stored package, on standard output, together.
    void PrintStored(const std::vector<std::string>& lines);
    void PrintFailure(const std::string& line);
    // A line worth knowing that is neither a stored file nor a failure ("... up to date").
    void PrintNote(const std::string& line);

    // What lane `lane` is doing now; "" when it is idle.
    void ShowLane(int lane, const std::string& status);
    void AddBytes(std::int64_t bytes);
    enum class Outcome { kStored, kUpToDate, kFailed };
    void CountPackage(Outcome outcome);

    // Clears the live display and prints the summary line: stored, up to date, failed, bytes, time;
    // for a run that was `stopped`, also how many packages it stopped before they were done.
    void Finish(bool stopped = false);

private:
    struct Stream {
        std::FILE* file;
        bool closed = false;
    };
    void Print(Stream& stream, const std::string& line);
    void ClearLive();
    void DrawLive();
    std::string Totals() const;
    void Tick();

    Streams streams_;
    Stream out_;
    Stream err_;
    const int packages_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    std::mutex mutex_;  // guards what follows
    std::condition_variable wake_;
    std::vector<std::string> lanes_;
    int liveLines_ = 0;  // lines of the live display now on the terminal
    bool dirty_ = false;
    bool ending_ = false;
    int stored_ = 0, upToDate_ = 0, failed_ = 0;
    std::int64_t bytes_ = 0;
    std::thread ticker_;  // redraws the live display while it changes
};

}  // namespace shell
