// Reading the index's answers: the Wayback CDX server's rows under a header row, and a pywb
// collection's objects, one per line.
#include "retrieval/archive_index.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/text/ascii.h"

namespace retrieval {
namespace {

// More rows than any query of this program asks for in one page, and than an index answers one
// query with; a page past it is refused before its rows take the memory of an unbounded answer.
constexpr std::size_t kMostRowsInAPage = 150000;

// The text counts only if all of it is one non-negative number that fits 64 bits: "1043" gives
// 1043, while "-", "12a", "-5", an empty text and an overflowing one give -1, the same as a row
// without the field.
std::int64_t LengthOf(std::string_view text) {
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
    return value;
}

// kNone stands for a name the program has no use for. It is kept rather than skipped, so that a
// column's index in the header still matches the index of its cell in a row.
enum class Field { kNone, kUrlkey, kTimestamp, kOriginal, kMimetype, kStatus, kDigest, kLength };

// Matching is exact, case included. Both readers use this one table, so either spelling of a field
// is understood in either form of answer.
Field FieldNamed(std::string_view name) {
    static const std::pair<std::string_view, Field> kNames[] = {
        {"urlkey", Field::kUrlkey},     {"timestamp", Field::kTimestamp}, {"original", Field::kOriginal},
        {"mimetype", Field::kMimetype}, {"statuscode", Field::kStatus},   {"digest", Field::kDigest},
        {"length", Field::kLength},     {"url", Field::kOriginal},        {"mime", Field::kMimetype},
        {"status", Field::kStatus},
    };
    for (const auto& [known, field] : kNames) {
        if (name == known) return field;
    }
    return Field::kNone;
}

// A later text for the same field replaces the earlier one, so two columns or keys that map to one
// field leave the last value.
void Assign(Capture& row, Field field, std::string text) {
    switch (field) {
    case Field::kNone: break;
    case Field::kUrlkey: row.urlkey = std::move(text); break;
    case Field::kTimestamp: row.stamp = std::move(text); break;
    case Field::kOriginal: row.original = std::move(text); break;
    case Field::kMimetype: row.mimetype = std::move(text); break;
    case Field::kStatus: row.status = std::move(text); break;
    case Field::kDigest: row.digest = std::move(text); break;
    case Field::kLength: row.length = LengthOf(text); break;
    }
}

// Reads the answer as the parser meets it, with no document tree in between: the tree of a 16 MiB
// answer (nested lists above all) takes many times its size, the rows read here about their own.
// Every callback that meets what the shape does not allow stops the parse with its reason.
class PageReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Complete only when the parse succeeded; after a failure it may hold the rows read before the
    // stop.
    IndexPage page;
    std::string problem;

    bool null() override { return Refuse(); }
    bool boolean(bool) override { return Refuse(); }
    bool number_integer(number_integer_t) override { return Refuse(); }
    bool number_unsigned(number_unsigned_t) override { return Refuse(); }
    bool number_float(number_float_t, const string_t&) override { return Refuse(); }
    bool binary(binary_t&) override { return Refuse(); }
    bool start_object(std::size_t) override { return Refuse(); }
    bool key(string_t&) override { return Refuse(); }
    bool end_object() override { return Refuse(); }

    // Strings are allowed only as cells of a row. What a cell means depends on part_: a column
    // name, a value for the column at index cell_, or the resume key.
    bool string(string_t& text) override {
        if (depth_ != 2) return Refuse();
        switch (part_) {
        case Part::kHeader: fields_.push_back(FieldNamed(text)); break;
        case Part::kRows:
            // Cells past the header's last column are dropped, and a row shorter than the header
            // leaves its remaining fields at their defaults.
            if (cell_ < fields_.size()) Assign(row_, fields_[cell_], std::move(text));
            break;
        case Part::kResumeKey:
            if (cell_ > 0) return Stop("the row of the resume key holds more than the key");
            page.resumeKey = std::move(text);
            break;
        case Part::kEnd: break;
        }
        // Counts dropped cells too, so a row counts as empty only when it really held nothing.
        ++cell_;
        return true;
    }

    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ != 1) return Stop("a row holds a list");
        if (part_ == Part::kEnd) return Stop("rows follow the resume key");
        depth_ = 2;
        cell_ = 0;
        // Clears what the previous row left, since its strings were moved away and a short row
        // would otherwise keep an old length.
        row_ = Capture{};
        return true;
    }

    // Closing a list is what moves part_ on. For [["urlkey"],["a"],[],["k"]] the parts go from
    // kHeader to kRows at the first inner close, stay there while "a" is stored, become kResumeKey
    // at the empty row and kEnd after "k". A bare [] closes at depth 1 still in kHeader and is a
    // good answer without rows.
    bool end_array() override {
        if (depth_ == 1) {
            depth_ = 0;
            // An empty row promises a key, so an answer that stops right after it is refused
            // rather than taken for the last page.
            if (part_ == Part::kResumeKey) return Stop("the answer ends before its resume key");
            return true;
        }
        depth_ = 1;
        switch (part_) {
        case Part::kHeader:
            if (fields_.empty()) return Stop("the header row names no field");
            part_ = Part::kRows;
            break;
        case Part::kRows:
            if (cell_ == 0) {
                // Tested before the row is added: a page of exactly 150000 rows passes, and the
                // next row stops the parse.
                part_ = Part::kResumeKey;
            } else if (page.rows.size() == kMostRowsInAPage) {
                return Stop("the answer holds more than " + std::to_string(kMostRowsInAPage) + " rows");
            } else {
                page.rows.push_back(std::move(row_));
            }
            break;
        case Part::kResumeKey:
            if (cell_ == 0) return Stop("the row of the resume key is empty");
            part_ = Part::kEnd;
            break;
        case Part::kEnd: break;
        }
        return true;
    }

    // The parser also reports text left over after the outer list here. A reason already recorded
    // is kept.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        if (problem.empty()) problem = "the answer is not JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

private:
    enum class Part { kHeader, kRows, kResumeKey, kEnd };

    // The depth tells what was expected where the unwanted value stood: the outer list at 0, a row
    // at 1, a cell at 2.
    bool Refuse() {
        if (depth_ == 0) return Stop("the answer is not a list of rows");
        if (depth_ == 1) return Stop("a row is not a list");
        return Stop("a field of a row is not text");
    }

    // Returns false so that a callback can hand it straight back, which makes the parser stop.
    bool Stop(std::string why) {
        problem = std::move(why);
        return false;
    }

    // 0 outside the answer, 1 inside the outer list, 2 inside a row; start_array refuses to go
    // deeper.
    int depth_ = 0;
    Part part_ = Part::kHeader;
    std::vector<Field> fields_;
    std::size_t cell_ = 0;
    Capture row_;
};

// Reads one line of a pywb answer: a flat object of the capture's fields, every value text.
class ObjectRowReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    Capture row;
    std::string problem;

    bool null() override { return Refuse(); }
    bool boolean(bool) override { return Refuse(); }
    bool number_integer(number_integer_t) override { return Refuse(); }
    bool number_unsigned(number_unsigned_t) override { return Refuse(); }
    bool number_float(number_float_t, const string_t&) override { return Refuse(); }
    bool binary(binary_t&) override { return Refuse(); }
    bool start_array(std::size_t) override { return Refuse(); }
    bool end_array() override { return Refuse(); }
    bool start_object(std::size_t) override {
        // The depth is raised before the test, so an object nested in a field is reported as a
        // field that is not text.
        if (depth_++ != 0) return Refuse();
        return true;
    }
    // The depth is not lowered again, so a reader serves one object only; ReadObjectLines makes a
    // new one for each line.
    bool end_object() override { return true; }
    bool key(string_t& name) override {
        // Remembered for the value that follows; under an unknown name that value is dropped by
        // Assign.
        field_ = FieldNamed(name);
        return true;
    }
    bool string(string_t& text) override {
        if (depth_ != 1) return Refuse();
        Assign(row, field_, std::move(text));
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        if (problem.empty()) problem = "a line of the answer is not JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

private:
    bool Refuse() {
        problem = depth_ == 0 ? "a line of the answer is not an object" : "a field of a capture is not text";
        return false;
    }

    int depth_ = 0;
    Field field_ = Field::kNone;
};

// A pywb collection's answer: one object per line.
platform::Result<IndexPage> ReadObjectLines(std::string_view text) {
    IndexPage page;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further line break find gives npos, and min turns that into the end of the
        // text. The step to end + 1 then passes the size and ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = platform::TrimAscii(text.substr(at, end - at), platform::kAsciiBlanksAndBreaks);
        at = end + 1;
        if (line.empty()) continue;
        if (page.rows.size() == kMostRowsInAPage)
            return platform::Failure{platform::FailureKind::kOther, "",
                                     "the answer holds more than " + std::to_string(kMostRowsInAPage) + " rows"};
        ObjectRowReader reader;
        // Each line is parsed alone, so an object spread over several lines fails, and a byte
        // position in the reason counts from the start of the trimmed line. One bad line fails the
        // whole answer.
        if (!nlohmann::json::sax_parse(line.begin(), line.end(), &reader))
            return platform::Failure{platform::FailureKind::kOther, "", reader.problem};
        page.rows.push_back(std::move(reader.row));
    }
    return page;
}

}  // namespace

// The order of the tests matters: the size limit comes before any parsing and covers both forms,
// and the emptiness test must precede front(), which needs at least one character.
platform::Result<IndexPage> ReadIndexPage(std::string_view json) {
    auto fail = [](std::string why) { return platform::Failure{platform::FailureKind::kOther, "", std::move(why)}; };
    if (json.size() > kLargestIndexPage) return fail("the answer is larger than 16 MiB");
    if (platform::TrimAscii(json, platform::kAsciiBlanksAndBreaks).empty()) return fail("the answer is empty");
    if (platform::TrimAscii(json, platform::kAsciiBlanksAndBreaks).front() == '{') return ReadObjectLines(json);
    PageReader reader;
    const bool read = nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
    if (!read) return fail(reader.problem.empty() ? "the answer is not JSON" : reader.problem);
    // A member is not moved implicitly on return; without std::move every row would be copied.
    return std::move(reader.page);
}

}  // namespace retrieval
