#pragma once
// Character data for text escaping; the table itself is generated.
#include <span>

namespace cli::detail {

struct CodePointRange {
    char32_t first;
    char32_t last;  // inclusive
};

// The code points that debug text writes as \u{...}: sorted, disjoint ranges.
std::span<const CodePointRange> escaped_ranges();

}  // namespace cli::detail
