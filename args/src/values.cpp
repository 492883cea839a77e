// Taking values out of a match result. Each take converts the stored view once and clears the
// slot, so a second take of the same id finds nothing.
#include <type_traits>

#include "args/matches.hpp"

namespace args {

namespace {

// Hands out matched values by id and steps down into the chosen sub-command. A take searches the
// arguments of the level this object stands for, checks T against the declaration, and marks the
// slot as taken before converting. A sub-command is a copy of the whole Matches with its level
// index moved down by one, so later takes on parent and copy do not affect each other.
template <class T>
bool fits(const Arg& arg) {
    if constexpr (std::is_same_v<T, std::string>)
        return arg.type == ValueType::Text && arg.action == Action::Set;
    else if constexpr (std::is_same_v<T, bool>)
        return arg.type == ValueType::Boolean && arg.action == Action::SetTrue;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return arg.type == ValueType::U64 && arg.action == Action::Set;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return arg.type == ValueType::U32 && arg.action == Action::Set;
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
        return arg.action == Action::Append;
    else
        static_assert(!sizeof(T), "no such value type");
}

}  // namespace

template <class T>
std::optional<T> Matches::take(std::string_view id) {
    Level& level = levels_[at_];
    // A default-constructed Matches has no command, so this test must come before the arguments
    // are read.
    if (level.command == nullptr) return std::nullopt;
    const std::span<const Arg> args = level.command->args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].id != id) continue;
        Slot& slot = level.slots[i];
        // A wrong T returns before the slot is cleared, so the value stays for a later take with
        // the right type.
        if (!slot.present || !fits<T>(args[i])) return std::nullopt;
        slot.present = false;
        if constexpr (std::is_same_v<T, std::string>)
            return std::string(slot.text);
        else if constexpr (std::is_same_v<T, bool>)
            return slot.flag;
        else if constexpr (std::is_same_v<T, std::uint64_t>)
            return slot.number;
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return static_cast<std::uint32_t>(slot.number);  // range checked when matched
        else
            return std::vector<std::string>(words_.begin() + slot.list_begin, words_.begin() + slot.list_end);
    }
    return std::nullopt;
}

std::optional<std::string_view> Matches::subcommand_name() const {
    // For `tool run x` depth_ is 2: level 0 has run below it, level 1 has nothing.
    if (at_ + 1u >= depth_ || levels_[at_].subcommand_taken) return std::nullopt;
    return levels_[at_ + 1u].command->name;
}

std::optional<std::pair<std::string_view, Matches>> Matches::take_subcommand() {
    const std::optional<std::string_view> name = subcommand_name();
    if (!name) return std::nullopt;
    levels_[at_].subcommand_taken = true;
    Matches sub = *this;
    ++sub.at_;
    return std::pair<std::string_view, Matches>{*name, sub};
}

// The template's body is visible only here, so a new value type needs a line here, its extern twin
// in the header and a branch in fits.
template std::optional<std::string> Matches::take<std::string>(std::string_view);
template std::optional<bool> Matches::take<bool>(std::string_view);
template std::optional<std::uint64_t> Matches::take<std::uint64_t>(std::string_view);
template std::optional<std::uint32_t> Matches::take<std::uint32_t>(std::string_view);
template std::optional<std::vector<std::string>> Matches::take<std::vector<std::string>>(std::string_view);

}  // namespace args
