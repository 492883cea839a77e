// The zel grammar on arbitrary word lists: the input bytes, split at NUL into at most 64 words,
// follow the program name. Any outcome is fine as long as nothing crashes and a parsed record
// renders on one line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/records.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxWords = 64;
    const auto words = fuzz::split_words(fuzz::as_text(data, size), kMaxWords);
    std::vector<std::string_view> line;
    line.reserve(words.size() + 1);
    line.push_back("zel");
    line.insert(line.end(), words.begin(), words.end());

    const auto result = cli::Cli::parse_arguments(std::span<const std::string_view>(line));
    if (result.has_value()) {
        if (result->command) {
            const std::string text = cli::debug_text(*result->command);
            fuzz::require(!text.empty(), "debug text of a parsed command is empty");
            fuzz::require(text.find('\n') == std::string::npos && text.find('\r') == std::string::npos,
                          "debug text of a parsed command spans lines", text);
        }
    } else {
        fuzz::require(!result.error().message.empty(), "parse failure without a message");
    }
    return 0;
}
