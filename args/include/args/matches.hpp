#pragma once
// Matching a word list against a declared tree, and the match result it yields.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "args/command.hpp"
#include "args/error.hpp"
#include "args/result.hpp"

namespace args {

// What one command level matched. Values are views into the matched words and the static
// declarations, so the words must outlive the Matches; taking a value copies it out once.
// Each value and the sub-command can be taken once; a second take finds nothing.
// Holds no heap memory: the levels below live inline.
class Matches {
public:
    // The value of `id`, if the argument was given or has a default, converted to T:
    // std::string (Text), bool (Boolean; a declared flag always has a value), std::uint64_t
    // (U64), std::uint32_t (U32), std::vector<std::string> (Append). A T that does not match
    // the declaration, or an id that is not declared, yields nothing.
    template <class T>
    std::optional<T> take(std::string_view id);

    // The chosen sub-command's name (the command's own name, never an alias), without taking it.
    std::optional<std::string_view> subcommand_name() const;

    // Takes the chosen sub-command: its name and its own match result.
    std::optional<std::pair<std::string_view, Matches>> take_subcommand();

    const Command& command() const { return *levels_[at_].command; }

private:
    friend class Matcher;
    struct Slot {
        std::string_view text;       // Text values and the unparsed form of numbers
        std::uint64_t number = 0;    // U64, U32
        std::uint32_t list_begin = 0, list_end = 0;  // Append: indexes into words_
        bool flag = false;           // Boolean
        bool present = false;        // given or defaulted, and not yet taken
    };
    struct Level {
        const Command* command = nullptr;
        std::array<Slot, kMaxArgs> slots{};
        bool subcommand_taken = false;
    };
    std::span<const std::string_view> words_;
    std::array<Level, kMaxDepth> levels_{};
    std::uint8_t depth_ = 0;  // number of matched levels
    std::uint8_t at_ = 0;     // the level this object stands for
};

extern template std::optional<std::string> Matches::take<std::string>(std::string_view);
extern template std::optional<bool> Matches::take<bool>(std::string_view);
extern template std::optional<std::uint64_t> Matches::take<std::uint64_t>(std::string_view);
extern template std::optional<std::uint32_t> Matches::take<std::uint32_t>(std::string_view);
extern template std::optional<std::vector<std::string>> Matches::take<std::vector<std::string>>(
    std::string_view);

// Matches `words` (words[0] is the program name and is not matched) against `root`.
// Pure: safe to call from any number of threads at once.
Result<Matches, Error> match(const Command& root, std::span<const std::string_view> words);

// Help and usage, rendered from the declarations in declaration order; hidden commands are left
// out, value names and defaults are shown. `path` is the command names from the root down, the
// root's name first (as matched: "zel", "live", "start").
std::string render_help(const Command& command, std::span<const std::string_view> path);
std::string render_usage(const Command& command, std::span<const std::string_view> path);

}  // namespace args
