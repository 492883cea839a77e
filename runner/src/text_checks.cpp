// Checks on text: whether a text has a part, and what it was when it did not.
#include <string>
#include <string_view>

#include "runner/test.hpp"

namespace runner {
namespace {

bool has(TextMatch::Kind kind, std::string_view text, std::string_view part) {
    switch (kind) {
        case TextMatch::Kind::Contains: return text.find(part) != std::string_view::npos;
        case TextMatch::Kind::StartsWith: return text.starts_with(part);
        case TextMatch::Kind::EndsWith: return text.ends_with(part);
    }
    return false;
}

}  // namespace

TextMatch::TextMatch(Kind kind, std::string_view text, std::string_view part,
                     bool text_is_null) noexcept
    : text_(text), part_(part), holds_(!text_is_null && has(kind, text, part)),
      text_is_null_(text_is_null) {}

std::string TextMatch::explain() const {
    std::string lines = "  text: ";
    lines += text_is_null_ ? std::string("nullptr") : detail::quoted(text_);
    lines += "\n  part: ";
    lines += detail::quoted(part_);
    return lines;
}

}  // namespace runner
