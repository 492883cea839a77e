// What a check on text shows when the text lacks the part.
#include <string>
#include <string_view>

#include "runner/test.hpp"

namespace runner {

std::string TextMatch::explain() const {
    std::string lines = "  text: ";
    lines += text_is_null_ ? std::string("nullptr") : detail::quoted(text_);
    lines += "\n  part: ";
    lines += detail::quoted(part_);
    return lines;
}

}  // namespace runner
