#include "platform/ui/memo.h"

#include "platform/ui/memo_view.h"
#include "platform/ui/toolkit_text.h"

namespace platform::ui {
namespace {

// Line breaks inside a line, in UTF-8: CR, LF, and the line and paragraph separators.
std::string OnOneLine(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            text[i] = ' ';
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            text.replace(i, 3, " ");
        }
    }
    return text;
}

}  // namespace

namespace detail {

void MemoView::ShowWaiting() {
    if (shown == lines.size()) return;
    // The first lines of an empty list are followed too: there was nothing to read yet.
    const bool follow = shown == 0 || ScrolledToEnd();
    AppendWaiting();
    shown = lines.size();
    if (follow) ScrollToEnd();
}

}  // namespace detail

Memo::Memo(Widget* parent, const std::string& objectName) : view_(detail::NewMemoView(*this, parent, objectName)) {}

// Stored as the control will give it back, invalid bytes included.
void Memo::Add(const std::string& utf8) {
    view_->lines.push_back(detail::ToolkitText(OnOneLine(utf8)));
    view_->LineAdded();
}

void Memo::Clear() {
    view_->lines.clear();
    view_->shown = 0;
    view_->Cleared();
}

int Memo::Count() const { return static_cast<int>(view_->lines.size()); }

std::string Memo::Line(int index) const {
    if (index < 0 || index >= Count()) return {};
    return view_->lines[static_cast<std::size_t>(index)];
}

std::vector<std::string> Memo::Lines() const { return view_->lines; }

// A line waiting for its frame is not on screen yet, so the pointer cannot rest on it.
std::string Memo::ToolTipAt(int x, int y) const {
    const int index = view_->LineAt(x, y);
    if (index < 0 || static_cast<std::size_t>(index) >= view_->shown || view_->LineWhollyAcross(index)) return {};
    return Line(index);
}

std::string Memo::CopiedText(const std::string& lineBreak) const {
    std::string text = view_->SelectedText(lineBreak);
    if (!text.empty()) return text;
    for (std::size_t i = 0; i < view_->lines.size(); ++i) {
        if (i > 0) text += lineBreak;
        text += view_->lines[i];
    }
    return text;
}

}  // namespace platform::ui
