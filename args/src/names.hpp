#pragma once
// How an argument is shown to people: value names, long names, and the forms used in help and
// in messages. Only help and failures render these, so they may allocate.
#include <initializer_list>
#include <string>
#include <string_view>

#include "args/command.hpp"

namespace args::detail {

// Joins pieces into one string with one allocation.
inline std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view piece : pieces) out += piece;
    return out;
}

// `reply_to` -> `REPLY_TO`.
inline std::string value_name(std::string_view id) {
    std::string out(id);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// `reply_to` -> `--reply-to`.
inline std::string long_name(std::string_view id) {
    std::string out = "--";
    for (const char c : id) out += c == '_' ? '-' : c;
    return out;
}

// True when `name` (without its leading hyphens) is the long name of `id`; no allocation.
constexpr bool is_long_name_of(std::string_view id, std::string_view name) {
    if (id.size() != name.size()) return false;
    for (std::size_t k = 0; k < id.size(); ++k)
        if (name[k] != (id[k] == '_' ? '-' : id[k])) return false;
    return true;
}

// A positional as help shows it: `<ID>`, `[MODE]`, `[MESSAGE]...`.
inline std::string positional_form(const Arg& arg) {
    std::string out = arg.required ? "<" : "[";
    out += value_name(arg.id);
    out += arg.required ? ">" : "]";
    if (arg.action == Action::Append) out += "...";
    return out;
}

// An argument as messages name it: `<SECONDS>`, `--period <PERIOD>`, `--all`.
inline std::string message_form(const Arg& arg) {
    if (arg.is_positional) return concat({"<", value_name(arg.id), ">"});
    if (arg.action == Action::SetTrue) return long_name(arg.id);
    return concat({long_name(arg.id), " <", value_name(arg.id), ">"});
}

}  // namespace args::detail
