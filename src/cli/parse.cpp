// The parse entry: build the tree, match, convert.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/records.hpp"

namespace cli {

namespace {

// Turns a command line into a Cli record in two stages: args::match checks the words against the
// tree from build_command, then from_matches converts the match result into typed fields. Either
// stage can fail, and both failures come back as a ParseError; a matcher error gets its kind
// mapped here, while a conversion error gets usage text appended. The string and initializer-list
// overloads build views and forward to the string_view one.
ParseErrorKind kind_of(args::ErrorKind kind) {
    switch (kind) {
        case args::ErrorKind::UnrecognizedCommand: return ParseErrorKind::UnrecognizedCommand;
        case args::ErrorKind::UnexpectedArgument: return ParseErrorKind::UnexpectedArgument;
        case args::ErrorKind::BadValue: return ParseErrorKind::BadValue;
        case args::ErrorKind::MissingArgument: return ParseErrorKind::MissingArgument;
        case args::ErrorKind::MissingCommand: return ParseErrorKind::MissingCommand;
        case args::ErrorKind::HelpRequested: return ParseErrorKind::HelpRequested;
        case args::ErrorKind::HelpOnEmpty: return ParseErrorKind::HelpOnEmpty;
    }
    return ParseErrorKind::UnexpectedArgument;
}

// Views of up to this many words live on the stack.
constexpr std::size_t kInlineWords = 64;

}  // namespace

Result<Cli> Cli::parse_arguments(std::span<const std::string_view> words) {
    // A fresh tree per call: tests parse on many threads.
    const args::Command root = build_command();
    auto matched = args::match(root, words);
    if (!matched) {
        args::Error& error = matched.error();
        return ParseError{kind_of(error.kind), std::move(error.message)};
    }
    Result<Cli> cli = from_matches(matched.value());
    if (!cli) {
        // A conversion failure carries the usage of a freshly built root, like the parser's own.
        const args::Command fresh = build_command();
        // The path holds just the root name, so the usage is asked for at root level even when a
        // sub-command's field failed to convert.
        const std::array<std::string_view, 1> path{fresh.name};
        ParseError& error = cli.error();
        error.message += "\n\n";
        error.message += args::render_usage(fresh, path);
    }
    return cli;
}

Result<Cli> Cli::parse_arguments(std::initializer_list<std::string_view> words) {
    return parse_arguments(std::span<const std::string_view>(words.begin(), words.size()));
}

Result<Cli> Cli::parse_arguments(std::span<const std::string> words) {
    const auto to_view = [](const std::string& word) { return std::string_view(word); };
    // 64 words still fit the array and 65 take the vector. The span is cut to words.size(), or the
    // unused empty views would be parsed as extra words.
    if (words.size() <= kInlineWords) {
        std::array<std::string_view, kInlineWords> views{};
        std::transform(words.begin(), words.end(), views.begin(), to_view);
        return parse_arguments(std::span<const std::string_view>(views.data(), words.size()));
    }
    std::vector<std::string_view> views(words.size());
    std::transform(words.begin(), words.end(), views.begin(), to_view);
    return parse_arguments(std::span<const std::string_view>(views));
}

}  // namespace cli
