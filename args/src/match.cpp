// Matching words against a declared tree: one pass over the words, level by level, with every
// value typed as it is met. Failures are built only when they happen, so the success path
// allocates nothing.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "args/matches.hpp"
#include "names.hpp"

namespace args {

namespace {

// A tree that breaks the limits cannot be held in a Matches: that is a bug in the declaration,
// never the user's, so stop loudly instead of returning a failure the user would be shown.
[[noreturn]] void declaration_bug(std::string_view what) {
    std::fputs("args: bad command declaration: ", stderr);
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputs("\n", stderr);
    std::abort();
}

// One function per failure, so the wording lives in one place.
Error unrecognized_command(std::string_view word) {
    return {ErrorKind::UnrecognizedCommand, detail::concat({"unrecognized subcommand '", word, "'"})};
}
Error unexpected_argument(std::string_view word) {
    return {ErrorKind::UnexpectedArgument, detail::concat({"unexpected argument '", word, "' found"})};
}
Error unexpected_flag_value(const Arg& arg, std::string_view value) {
    return {ErrorKind::UnexpectedArgument,
            detail::concat({"unexpected value '", value, "' for '", detail::message_form(arg),
                            "': it takes no value"})};
}
Error used_twice(const Arg& arg) {
    return {ErrorKind::UnexpectedArgument,
            detail::concat({"the argument '", detail::message_form(arg), "' cannot be used multiple times"})};
}
Error value_required(const Arg& arg) {
    return {ErrorKind::BadValue, detail::concat({"a value is required for '", detail::message_form(arg),
                                                 "' but none was supplied"})};
}
Error invalid_number(const Arg& arg, std::string_view word, detail::NumberFault fault) {
    const std::string largest = std::to_string(detail::max_of(arg.type));
    const std::string why = fault == detail::NumberFault::TooLarge
                                ? detail::concat({"the number is larger than ", largest})
                                : std::string("expected a decimal number without sign or fraction");
    return {ErrorKind::BadValue,
            detail::concat({"invalid value '", word, "' for '", detail::message_form(arg), "': ", why})};
}
Error missing_argument(const Arg& arg) {
    return {ErrorKind::MissingArgument,
            detail::concat({"the following required argument was not provided: ",
                            detail::positional_form(arg)})};
}
Error missing_command() {
    return {ErrorKind::MissingCommand, "a subcommand is required but one was not provided"};
}

bool takes_value(const Arg& arg) { return arg.action != Action::SetTrue; }

bool starts_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

const Command* find_subcommand(const Command& command, std::string_view word) {
    for (const Command& sub : command.subcommands)
        if (sub.name == word || (!sub.hidden_alias.empty() && sub.hidden_alias == word)) return &sub;
    return nullptr;
}

}  // namespace

class Matcher {
public:
    // Fills `into`, which the caller owns, so the result is built in place and never copied.
    Matcher(Matches& into, const Command& root, std::span<const std::string_view> words)
        : m_(into), words_(words) {
        m_.words_ = words;
        enter(root);
    }

    std::optional<Error> run() {
        while (at_ < words_.size()) {
            if (std::optional<Error> error = step()) return error;
        }
        return finish_level(false);
    }

private:
    using Slot = Matches::Slot;
    using Level = Matches::Level;

    Level& level() { return m_.levels_[m_.depth_ - 1u]; }
    const Command& command() { return *level().command; }
    std::span<const std::string_view> path() const { return {path_.data(), m_.depth_}; }

    void enter(const Command& command) {
        if (m_.depth_ >= kMaxDepth) declaration_bug("the command tree is deeper than kMaxDepth levels");
        if (command.args.size() > kMaxArgs)
            declaration_bug("a command declares more than kMaxArgs arguments");
        path_[m_.depth_] = command.name;
        m_.levels_[m_.depth_].command = &command;
        ++m_.depth_;
        m_.at_ = 0;
        next_arg_ = 0;
        options_ended_ = false;
        list_ = nullptr;
        got_word_ = false;
    }

    // Handles the word at at_ and moves past it (and past a value it consumed).
    std::optional<Error> step() {
        const std::string_view word = words_[at_];
        got_word_ = true;
        if (list_ != nullptr) {  // a started word list takes everything that follows
            list_->list_end = static_cast<std::uint32_t>(++at_);
            return std::nullopt;
        }
        if (!options_ended_) {
            if (word == "--") {
                options_ended_ = true;
                ++at_;
                return std::nullopt;
            }
            if (word == "-h" || word == "--help") return help(command(), path());
            if (word.size() > 2 && word.starts_with("--")) return long_option(word);
            if (starts_like_option(word)) return short_options(word);
        }
        return free_word(word);
    }

    // `--name` or `--name=value`.
    std::optional<Error> long_option(std::string_view word) {
        const std::string_view body = word.substr(2);
        const std::size_t eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        const std::span<const Arg> args = command().args;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const Arg& arg = args[i];
            if (arg.is_positional || !detail::is_long_name_of(arg.id, name)) continue;
            ++at_;
            if (!takes_value(arg)) {
                if (eq != std::string_view::npos) return unexpected_flag_value(arg, body.substr(eq + 1));
                return set_flag(i);
            }
            if (eq != std::string_view::npos) return assign(i, body.substr(eq + 1));
            return assign_next_word(i);
        }
        return unexpected_argument(word.substr(0, 2 + name.size()));
    }

    // `-abc`: each letter in turn; an option's value is the rest of the word or the next word.
    std::optional<Error> short_options(std::string_view word) {
        ++at_;
        for (std::size_t k = 1; k < word.size(); ++k) {
            const char letter = word[k];
            if (letter == 'h') return help(command(), path());
            const std::optional<std::size_t> i = short_arg(letter);
            if (!i) return unexpected_argument(std::string{'-', letter});
            const Arg& arg = command().args[*i];
            if (!takes_value(arg)) {
                if (std::optional<Error> error = set_flag(*i)) return error;
                continue;
            }
            std::string_view rest = word.substr(k + 1);
            if (rest.starts_with('=')) rest.remove_prefix(1);
            if (!rest.empty() || k + 1 < word.size()) return assign(*i, rest);
            return assign_next_word(*i);
        }
        return std::nullopt;
    }

    std::optional<std::size_t> short_arg(char letter) {
        const std::span<const Arg> args = command().args;
        for (std::size_t i = 0; i < args.size(); ++i)
            if (!args[i].is_positional && args[i].short_name == letter) return i;
        return std::nullopt;
    }

    std::optional<Error> free_word(std::string_view word) {
        const Command& here = command();
        if (!here.subcommands.empty()) {
            if (const Command* sub = find_subcommand(here, word)) {
                if (std::optional<Error> error = finish_level(true)) return error;
                ++at_;
                enter(*sub);
                return std::nullopt;
            }
            if (word == "help") return help_of_path(here);
            return unrecognized_command(word);
        }
        const std::span<const Arg> args = here.args;
        while (next_arg_ < args.size() && !args[next_arg_].is_positional) ++next_arg_;
        if (next_arg_ == args.size()) return unexpected_argument(word);
        const std::size_t i = next_arg_++;
        if (args[i].action == Action::Append) {
            Slot& slot = level().slots[i];
            slot.present = true;
            slot.list_begin = static_cast<std::uint32_t>(at_);
            slot.list_end = static_cast<std::uint32_t>(at_ + 1);
            list_ = &slot;
            ++at_;
            return std::nullopt;
        }
        ++at_;
        return assign(i, word);
    }

    // `help a b`: the help of the command that the names after `help` lead to.
    std::optional<Error> help_of_path(const Command& from) {
        const Command* target = &from;
        std::array<std::string_view, kMaxDepth> names = path_;
        std::size_t depth = m_.depth_;
        for (std::size_t j = at_ + 1; j < words_.size(); ++j) {
            const Command* sub = find_subcommand(*target, words_[j]);
            if (sub == nullptr) return unrecognized_command(words_[j]);
            if (depth >= kMaxDepth) declaration_bug("the command tree is deeper than kMaxDepth levels");
            names[depth++] = sub->name;
            target = sub;
        }
        return help(*target, {names.data(), depth});
    }

    static Error help(const Command& target, std::span<const std::string_view> names) {
        return {ErrorKind::HelpRequested, render_help(target, names)};
    }

    // The value of an option is the next word, unless there is none or it looks like an option.
    std::optional<Error> assign_next_word(std::size_t i) {
        const Arg& arg = command().args[i];
        if (at_ >= words_.size() || starts_like_option(words_[at_])) return value_required(arg);
        return assign(i, words_[at_++]);
    }

    std::optional<Error> set_flag(std::size_t i) {
        Slot& slot = level().slots[i];
        if (slot.present) return used_twice(command().args[i]);
        slot.present = true;
        slot.flag = true;
        return std::nullopt;
    }

    std::optional<Error> assign(std::size_t i, std::string_view value) {
        const Arg& arg = command().args[i];
        Slot& slot = level().slots[i];
        if (slot.present) return used_twice(arg);
        if (arg.type == ValueType::U64 || arg.type == ValueType::U32) {
            const detail::ParsedNumber parsed = detail::parse_unsigned(value, detail::max_of(arg.type));
            if (parsed.fault != detail::NumberFault::None) return invalid_number(arg, value, parsed.fault);
            slot.number = parsed.value;
        }
        slot.text = value;
        slot.present = true;
        return std::nullopt;
    }

    // The checks at the end of a level's words, then defaults and absent flags.
    std::optional<Error> finish_level(bool chose_subcommand) {
        const Command& here = command();
        if (here.help_when_empty && !got_word_)
            return Error{ErrorKind::HelpOnEmpty, render_help(here, path())};
        const std::span<const Arg> args = here.args;
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i].is_positional && args[i].required && !level().slots[i].present)
                return missing_argument(args[i]);
        if (here.subcommand_required && !chose_subcommand) return missing_command();
        for (std::size_t i = 0; i < args.size(); ++i) {
            Slot& slot = level().slots[i];
            if (slot.present) continue;
            if (args[i].action == Action::SetTrue) {
                slot.present = true;  // an absent flag is false, not missing
            } else if (args[i].has_default) {
                if (assign(i, args[i].default_value))
                    declaration_bug("a default does not parse as its argument's type");
            }
        }
        return std::nullopt;
    }

    Matches& m_;
    std::span<const std::string_view> words_;
    std::array<std::string_view, kMaxDepth> path_{};
    std::size_t at_ = 1;  // words_[0] is the program name
    // State of the level being matched.
    std::size_t next_arg_ = 0;  // where to look for the next positional
    bool options_ended_ = false;
    Slot* list_ = nullptr;  // the word list once it has taken its first value
    bool got_word_ = false;
};

Result<Matches, Error> match(const Command& root, std::span<const std::string_view> words) {
    Result<Matches, Error> out{std::in_place};  // a Matches is large: built where it stays
    if (std::optional<Error> error = Matcher(out.value(), root, words).run()) out = std::move(*error);
    return out;
}

}  // namespace args
