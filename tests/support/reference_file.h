// Expected output kept as reference files: a test compares what the program writes (an .alx, the
// index page, a served descriptor, report lines) with tests/data/<name>.ref and, when they differ,
// fails with a unified diff of the two, so that a change in a written format is reviewed as a file.
//
// OTA_UPDATE_REFS=1 in the environment writes the produced text over the reference instead and
// passes: run the tests once that way after an intended change, then read the diff in git.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef OTA_TEST_DATA_DIR
#error "OTA_TEST_DATA_DIR names tests/data; ota_add_test defines it"
#endif

namespace testsupport {

namespace reference_detail {

// Lines with their "\n", so that a missing last line break is a difference like any other.
inline std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// A line as the diff shows it: control characters other than tab written as \xHH, so that a CR or
// a NUL that differs can be seen; "\ No newline at end of file" after a line that has none.
inline std::string Shown(char mark, std::string_view line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown(1, mark);
    const bool ended = !line.empty() && line.back() == '\n';
    if (ended) line.remove_suffix(1);
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7f || c == '\\') {
            shown += c == '\\' ? "\\\\" : std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        } else {
            shown += c;
        }
    }
    shown += '\n';
    if (!ended) shown += "\\ No newline at end of file\n";
    return shown;
}

}  // namespace reference_detail

// The differences between `expected` and `produced` as a unified diff (three lines of context),
// from a longest common subsequence of their lines; "" when they are equal.
inline std::string UnifiedDiff(std::string_view expected, std::string_view produced, std::string_view expectedName,
                               std::string_view producedName) {
    using reference_detail::Shown;
    const auto a = reference_detail::Lines(expected);
    const auto b = reference_detail::Lines(produced);
    const std::size_t n = a.size(), m = b.size();
    // common[i][j]: the longest common subsequence of a[i..] and b[j..]. The texts compared here are
    // small; a pair too large for the table is shown as one change, all removed then all added.
    enum Op { kSame, kRemoved, kAdded };
    std::vector<std::pair<Op, std::size_t>> ops;  // with the index in a (kSame, kRemoved) or b (kAdded)
    if ((n + 1) * (m + 1) <= std::size_t{16} << 20) {
        std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[i] == b[j]) {
                ops.push_back({kSame, i++});
                ++j;
            } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
                ops.push_back({kRemoved, i++});  // a removal first, as diff shows a changed line
            } else {
                ops.push_back({kAdded, j++});
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) ops.push_back({kRemoved, i});
        for (std::size_t j = 0; j < m; ++j) ops.push_back({kAdded, j});
    }
    if (std::all_of(ops.begin(), ops.end(), [](const auto& op) { return op.first == kSame; })) return {};

    constexpr std::size_t kContext = 3;
    std::string diff = "--- " + std::string(expectedName) + "\n+++ " + std::string(producedName) + "\n";
    // Line numbers in a and b at each op, to head the hunks.
    std::vector<std::size_t> lineA(ops.size() + 1, 0), lineB(ops.size() + 1, 0);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        lineA[k + 1] = lineA[k] + (ops[k].first != kAdded ? 1 : 0);
        lineB[k + 1] = lineB[k] + (ops[k].first != kRemoved ? 1 : 0);
    }
    // Each change is shown with kContext lines around it; changes whose context meets share a hunk.
    std::vector<bool> inHunk(ops.size(), false);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].first == kSame) continue;
        const std::size_t from = k >= kContext ? k - kContext : 0;
        for (std::size_t h = from; h < std::min(ops.size(), k + kContext + 1); ++h) inHunk[h] = true;
    }
    const auto range = [](std::size_t start, std::size_t count) {
        return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
    };
    for (std::size_t first = 0; first < ops.size();) {
        if (!inHunk[first]) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < ops.size() && inHunk[end]) ++end;
        diff += "@@ -" + range(lineA[first], lineA[end] - lineA[first]) + " +" +
                range(lineB[first], lineB[end] - lineB[first]) + " @@\n";
        for (std::size_t h = first; h < end; ++h) {
            const auto [op, index] = ops[h];
            diff += op == kSame ? Shown(' ', a[index]) : op == kRemoved ? Shown('-', a[index]) : Shown('+', b[index]);
        }
        first = end;
    }
    return diff;
}

// The reference file for `name`: tests/data/<name>.ref.
inline std::filesystem::path ReferencePath(const std::string& name) {
    return std::filesystem::path(OTA_TEST_DATA_DIR) / (name + ".ref");
}

// Whether `produced` is exactly the bytes of tests/data/<name>.ref; on a difference, the failure
// carries the unified diff from the reference to what was produced.
inline ::testing::AssertionResult MatchesReference(std::string_view produced, const std::string& name) {
    const std::filesystem::path path = ReferencePath(name);
    const char* update = std::getenv("OTA_UPDATE_REFS");
    if (update != nullptr && std::string_view(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(produced.data(), static_cast<std::streamsize>(produced.size()));
        out.close();
        if (!out) return ::testing::AssertionFailure() << "could not write " << path.generic_string();
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ::testing::AssertionFailure() << "no reference file " << path.generic_string()
                                             << " (OTA_UPDATE_REFS=1 writes it)";
    }
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string diff = UnifiedDiff(expected, produced, "tests/data/" + name + ".ref", "produced");
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the text differs from its reference (OTA_UPDATE_REFS=1 rewrites it):\n"
                                         << diff;
}

}  // namespace testsupport
