#pragma once
// One argument written for a Windows command line, which the child splits again by the rules of
// the C runtime and CommandLineToArgvW. Portable, so that every platform's tests cover it.
#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

// `text` as is when it needs no quotes; otherwise in double quotes, with backslashes doubled
// where a quote follows them and each quote escaped, so that it reads back as one argument.
inline std::string quote_argument(std::string_view text) {
    if (!text.empty() && text.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each stands for two.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');  // before the closing quote
    out += '"';
    return out;
}

}  // namespace runner
