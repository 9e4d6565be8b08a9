#include "cli/batch_console.h"

#include "platform/text/decode.h"

#include <cerrno>
#include <cinttypes>

namespace shell {
namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};

// A terminal line of at most 79 characters, so that the display never wraps on an 80-column
// terminal; what is cut is the start, which the rest of the line explains.
std::string FitLine(const std::string& text) {
    constexpr std::size_t kWidth = 79;
    if (text.size() <= kWidth) return text;
    std::size_t from = text.size() - (kWidth - 3);
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;  // whole characters
    return "..." + text.substr(from);
}

std::string Megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

BatchConsole::BatchConsole(const Streams& streams, int lanes, int packages)
    : streams_(streams), out_{streams.out}, err_{streams.err}, packages_(packages), lanes_(lanes) {
    // Quiet: failures only, so no live display either.
    if (streams_.live && !streams_.quiet) ticker_ = std::thread([this] { Tick(); });
}

BatchConsole::~BatchConsole() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void BatchConsole::PrintStored(const std::vector<std::string>& lines) {
    if (streams_.quiet) return;
    const std::lock_guard lock(mutex_);
    ClearLive();
    for (const std::string& line : lines) Print(out_, line);
}

void BatchConsole::PrintFailure(const std::string& line) {
    const std::lock_guard lock(mutex_);
    ClearLive();
    Print(err_, line);
}

void BatchConsole::PrintNote(const std::string& line) {
    if (streams_.quiet) return;
    PrintFailure(line);
}

void BatchConsole::ShowLane(int lane, const std::string& status) {
    const std::lock_guard lock(mutex_);
    lanes_[static_cast<std::size_t>(lane)] = platform::ShownText(status);
    dirty_ = true;
}

void BatchConsole::AddBytes(std::int64_t bytes) {
    const std::lock_guard lock(mutex_);
    bytes_ += bytes;
    dirty_ = true;
}

void BatchConsole::CountPackage(Outcome outcome) {
    const std::lock_guard lock(mutex_);
    (outcome == Outcome::kStored ? stored_ : outcome == Outcome::kUpToDate ? upToDate_ : failed_) += 1;
    dirty_ = true;
}

void BatchConsole::Finish(bool stopped) {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        ClearLive();
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    if (streams_.quiet) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    const std::lock_guard lock(mutex_);
    // Ended from outside: the packages not done were stopped, and their folders left as they were.
    const int unfinished = packages_ - stored_ - upToDate_ - failed_;
    const std::string stoppedPart =
        stopped && unfinished > 0 ? ", stopped " + std::to_string(unfinished) + " (left as they were)" : "";
    Print(err_, "stored " + std::to_string(stored_) + ", up to date " + std::to_string(upToDate_) + ", failed " +
                    std::to_string(failed_) + stoppedPart + ", " + Megabytes(bytes_) + " in " + time);
}

// A closed stream (`--batch ... | head -1`) ends the printing to it and nothing else: the run goes
// on storing the packages it was asked for, and its exit status says how that went. Lines carry
// addresses, names and a server's words, so their control characters are written out as \xHH.
void BatchConsole::Print(Stream& stream, const std::string& line) {
    if (stream.closed) return;
    std::fprintf(stream.file, "%s\n", platform::ShownText(line).c_str());
    if (std::fflush(stream.file) != 0 && errno == EPIPE) stream.closed = true;
}

void BatchConsole::ClearLive() {
    if (liveLines_ == 0) return;
    std::fprintf(streams_.err, "\033[%dA\r\033[J", liveLines_);
    std::fflush(streams_.err);
    liveLines_ = 0;
    dirty_ = true;
}

void BatchConsole::DrawLive() {
    std::string screen;
    if (liveLines_ > 0) screen += "\033[" + std::to_string(liveLines_) + "A\r";
    int lines = 0;
    for (const std::string& lane : lanes_) {
        if (lane.empty()) continue;
        screen += "\033[K" + FitLine(lane) + "\n";
        ++lines;
    }
    screen += "\033[K" + FitLine(Totals()) + "\n\033[J";
    std::fputs(screen.c_str(), streams_.err);
    std::fflush(streams_.err);
    liveLines_ = lines + 1;
    dirty_ = false;
}

std::string BatchConsole::Totals() const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::int64_t rate = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(bytes_) / seconds) : 0;
    return std::to_string(stored_ + upToDate_ + failed_) + "/" + std::to_string(packages_) + " packages done, " +
           std::to_string(failed_) + " failed, " + Megabytes(bytes_) + ", " + Megabytes(rate) + "/s";
}

void BatchConsole::Tick() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
        if (dirty_ && !err_.closed) DrawLive();
        wake_.wait_for(lock, kRedrawInterval, [this] { return ending_; });
    }
}

}  // namespace shell
