#pragma once
// Declarations of a command tree. A declaration is a plain constant value that points at
// static text and static arrays: building a tree allocates nothing, so a caller may build a
// fresh one for every parse.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/number.hpp"

namespace args {

enum class ValueType : std::uint8_t { Text, Boolean, U64, U32 };

enum class Action : std::uint8_t {
    Set,      // takes one value
    SetTrue,  // a flag: true when given, false otherwise
    Append,   // a trailing word list: from its first value on, every remaining word is a value
};

// One argument. The value name (the id in capitals, `reply_to` -> `REPLY_TO`) and the long
// name (the id with hyphens, `reply_to` -> `--reply-to`) follow from the id.
struct Arg {
    std::string_view id;
    std::string_view help = {};
    std::string_view default_value = {};  // used only when has_default
    bool has_default = false;
    bool is_positional = true;            // false: an option or flag with a long name
    char short_name = 0;                  // 0: none
    bool required = false;
    ValueType type = ValueType::Text;
    Action action = Action::Set;
};

struct Command {
    std::string_view name;
    std::string_view about = {};
    // An argument group whose members are every argument of the command, any number of them
    // given together; it constrains nothing, so matching ignores it. Its name shares the id
    // space of the arguments. Empty: none.
    std::string_view group = {};
    std::string_view hidden_alias = {};   // empty: none
    std::span<const Arg> args = {};
    std::span<const Command> subcommands = {};
    bool hidden = false;
    bool subcommand_required = false;
    bool help_when_empty = false;
};

// Declaration builders for the three kinds of argument and the trailing word list.
constexpr Arg positional(std::string_view id, ValueType type = ValueType::Text) {
    return Arg{.id = id, .required = true, .type = type};
}
constexpr Arg optional_positional(std::string_view id) { return Arg{.id = id}; }
constexpr Arg positional_with_default(std::string_view id, std::string_view value) {
    return Arg{.id = id, .default_value = value, .has_default = true};
}
constexpr Arg option(std::string_view id, ValueType type = ValueType::Text, std::string_view help = {}) {
    return Arg{.id = id, .help = help, .is_positional = false, .type = type};
}
constexpr Arg flag(std::string_view id, std::string_view help = {}) {
    return Arg{.id = id, .help = help, .is_positional = false, .type = ValueType::Boolean,
               .action = Action::SetTrue};
}
constexpr Arg word_list(std::string_view id) { return Arg{.id = id, .action = Action::Append}; }

// The largest number of arguments one command may declare, and of nested command levels.
inline constexpr std::size_t kMaxArgs = 8;
inline constexpr std::size_t kMaxDepth = 4;

namespace detail {

using text::NumberFault;
using text::parse_unsigned;
using text::ParsedNumber;

constexpr std::uint64_t max_of(ValueType type) {
    return type == ValueType::U32 ? 0xFFFF'FFFFu : 0xFFFF'FFFF'FFFF'FFFFu;
}

constexpr std::string_view problem_in(const Command& command, std::size_t depth) {
    if (depth > kMaxDepth) return "the command tree is deeper than kMaxDepth levels";
    if (command.args.size() > kMaxArgs) return "a command declares more than kMaxArgs arguments";
    bool after_list = false;
    for (const Arg& arg : command.args) {
        if (!command.group.empty() && arg.id == command.group) return "a group has the id of an argument";
        if (arg.is_positional && after_list) return "a word list is not the last positional";
        if (arg.action == Action::Append) after_list = true;
        if (arg.has_default && (arg.type == ValueType::U64 || arg.type == ValueType::U32) &&
            parse_unsigned(arg.default_value, max_of(arg.type)).fault != NumberFault::None)
            return "a default does not parse as its argument's type";
    }
    for (const Command& sub : command.subcommands) {
        const std::string_view problem = problem_in(sub, depth + 1);
        if (!problem.empty()) return problem;
    }
    return {};
}

}  // namespace detail

// Why the tree under `root` cannot be matched, or empty when it can. Such a tree is a bug in
// its declaration: matching it stops the process. Usable in a static_assert.
constexpr std::string_view declaration_problem(const Command& root) {
    return detail::problem_in(root, 1);
}

}  // namespace args
