#pragma once
// Declarations of a command tree. A declaration is a plain constant value that points at
// static text and static arrays: building a tree allocates nothing, so a caller may build a
// fresh one for every parse.
#include <cstdint>
#include <span>
#include <string_view>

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
    std::string_view group = {};          // argument group (members: every arg id); empty: none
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

}  // namespace args
