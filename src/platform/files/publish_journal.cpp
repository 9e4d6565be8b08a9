#include "platform/files/publish_journal.h"

#include "platform/files/file_calls.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/paths.h"
#include "platform/files/read_only_file.h"

namespace platform::detail {
namespace {

constexpr std::string_view kHeader = "ota-publish 1\n";

// A journal names the files of two packages, each listed by a descriptor of at most 1 MiB, with a
// few bytes to each name: a larger file is no journal of ours, and is not read into memory.
constexpr std::size_t kLargestJournal = std::size_t{8} << 20;

// One field: its kind, its length in decimal, a colon, its bytes and a line end. The length lets a
// name hold any byte.
void AppendField(std::string& bytes, char kind, const std::string& value) {
    bytes += kind;
    bytes += std::to_string(value.size());
    bytes += ':';
    bytes += value;
    bytes += '\n';
}

bool TakeField(std::string_view& bytes, char& kind, std::string& value) {
    if (bytes.size() < 3) return false;
    kind = bytes[0];
    std::size_t at = 1, length = 0;
    for (; at < bytes.size() && at < 12 && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
        length = length * 10 + static_cast<std::size_t>(bytes[at] - '0');
    if (at == 1 || at >= bytes.size() || bytes[at] != ':' || bytes.size() - at - 1 < length + 1) return false;
    value.assign(bytes.substr(at + 1, length));
    if (bytes[at + 1 + length] != '\n') return false;
    bytes.remove_prefix(at + 2 + length);
    return true;
}

std::string WithoutSeparators(std::string path) {
    while (path.size() > 1 && file_calls::Separators().find(path.back()) != std::string_view::npos) path.pop_back();
    return path;
}

// One name of a file in a folder: never the folder itself, the one above it or a path.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
           name.find_first_of(file_calls::Separators()) == std::string::npos;
}

// Whether the folder parts `a` and `b` (each empty or ending with a separator) name one folder,
// however each is spelled: a run may reach the storage folder by another path than the run that
// wrote the journal.
bool SameFolder(const std::string& a, const std::string& b) {
    std::string resolvedA, resolvedB;
    return file_calls::ResolvePath(a.empty() ? "." : a, resolvedA) == 0 &&
           file_calls::ResolvePath(b.empty() ? "." : b, resolvedB) == 0 && resolvedA == resolvedB;
}

bool PlainFileOrNothing(const std::string& path) { return !PathExists(path) || IsPlainFile(path); }

// Moves `from` to `to`; a `from` that is gone has moved already.
bool MoveUnlessDone(const std::string& from, const std::string& to) {
    if (!PathExists(from)) return true;
    return file_calls::RenameReplacing(from, to) == 0;
}

}  // namespace

std::string JournalBytes(const PublishPlan& plan) {
    std::string bytes(kHeader);
    AppendField(bytes, 'T', plan.target);
    for (const std::string& name : plan.leaving) AppendField(bytes, 'L', name);
    for (const std::string& name : plan.incoming) AppendField(bytes, 'I', name);
    AppendField(bytes, 'E', {});
    return bytes;
}

bool ReadJournal(std::string_view bytes, PublishPlan& plan) {
    if (!bytes.starts_with(kHeader)) return false;
    bytes.remove_prefix(kHeader.size());
    plan = {};
    char kind = 0;
    std::string value;
    bool hasTarget = false;
    while (TakeField(bytes, kind, value)) {
        if (kind == 'E') return hasTarget && bytes.empty();
        if (kind == 'T') {
            plan.target = value;
            hasTarget = true;
        } else if (kind == 'L') {
            plan.leaving.push_back(value);
        } else if (kind == 'I') {
            plan.incoming.push_back(value);
        } else {
            return false;
        }
    }
    return false;
}

bool AcceptableJournal(const std::string& staging, const PublishPlan& plan) {
    const std::string target = WithoutSeparators(plan.target);
    const std::string targetName = target.substr(FolderOf(target).size());
    // The name alone is judged first, so that "App/.." never passes for the folder holding "App".
    // A name of our temporary shape is a staging folder, of this run or another, never a target.
    if (!IsPlainName(targetName) || IsTemporaryName(targetName)) return false;
    if (!SameFolder(FolderOf(target), FolderOf(WithoutSeparators(staging)))) return false;
    if (PathExists(target) && !IsRealFolder(target)) return false;
    const std::string folder = WithSeparator(target);
    const std::string displaced = staging + kDisplacedFolder;
    if (PathExists(displaced) && !IsRealFolder(displaced)) return false;
    for (const std::string& name : plan.leaving) {
        if (!IsPlainName(name) || !PlainFileOrNothing(folder + name) || !PlainFileOrNothing(displaced + name))
            return false;
    }
    for (const std::string& name : plan.incoming) {
        if (!IsPlainName(name) || !PlainFileOrNothing(folder + name) || !PlainFileOrNothing(staging + name))
            return false;
    }
    return true;
}

Recovery RecoverPublish(const std::string& staging) {
    const std::string journal = staging + kJournalName;
    PublishPlan plan;
    if (!IsPlainFile(journal)) return Recovery::kRefused;
    const Result<std::string> bytes = ReadRegularFile(journal, kLargestJournal);
    if (!bytes || !ReadJournal(*bytes, plan) || !AcceptableJournal(staging, plan)) return Recovery::kRefused;
    const std::string target = WithSeparator(plan.target);
    if (!IsRealFolder(target) && file_calls::MakeFolder(target) != 0) return Recovery::kLater;
    const std::string displaced = staging + kDisplacedFolder;
    if (file_calls::EnsurePrivateFolder(displaced) != 0) return Recovery::kLater;
    // A leaving file already in ".ota-old" has left; the file of that name in the target, if any,
    // is then the new one.
    for (const std::string& name : plan.leaving) {
        if (!PathExists(displaced + name) && !MoveUnlessDone(target + name, displaced + name)) return Recovery::kLater;
    }
    for (const std::string& name : plan.incoming) {
        if (!MoveUnlessDone(staging + name, target + name)) return Recovery::kLater;
    }
    file_calls::SyncFolder(target);
    file_calls::SyncFolder(displaced);
    file_calls::RemoveFile(journal);
    file_calls::SyncFolder(staging);
    file_calls::RemoveTree(staging);
    return Recovery::kFinished;
}

}  // namespace platform::detail
