// The floor: a matcher written by hand for the `zel` grammar, straight into the records. It
// builds no tree and checks no help; the only allocations are the record's own strings.
#include <array>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grammar_impls.hpp"

namespace bench {
namespace {

using cli::Cli;
using cli::Commands;
using cli::LiveCommands;
using cli::ParseError;
using cli::ParseErrorKind;
using Span = std::span<const std::string_view>;

// An option's place in the list given to scan is its index in Scan's `value` and `given`, so
// reordering a list means renumbering the reads after it. The name is stored without its dashes,
// and the defaults describe a plain flag: `{"all"}` is enough for `--all`.
struct Opt {
    std::string_view long_name;
    bool takes_value = false;
    // Zero means that the option has no short form.
    char short_name = 0;
};

// Results of one scan, as views into the caller's words. scan starts from the counts it finds and
// does not clear them, so a fresh Scan is needed for each line. It also indexes the arrays without
// a bounds check: a command may declare up to four positionals and eight options. The widest here
// are `_psyche-wrapper` with four positionals and `poll` with six options.
struct Scan {
    std::array<std::string_view, 4> pos{};
    std::size_t count = 0;
    // Filled only for options that take a value; a repeated option overwrites the earlier value.
    // Read it after checking `given` at the same index.
    std::array<std::string_view, 8> value{};
    std::array<bool, 8> given{};
    // Stays empty when no word reaches the list slot, which callers accept as an empty list.
    Span list;
};

// Sorts the words into `positionals` slots and the options' values; when `list` is set the last
// slot takes every remaining word from its first one on. False on anything undeclared.
bool scan(Span words, std::size_t positionals, bool list, std::initializer_list<Opt> opts, Scan& s) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        // A lone `-` and an empty word count as positionals. Anything longer that starts with a
        // dash must be a declared option, so `-5` is refused even where a number is expected.
        if (word.size() > 1 && word[0] == '-') {
            std::size_t k = 0;
            bool found = false;
            for (const Opt& opt : opts) {
                // The length is compared first, so the match is exact: `--period` has 8
                // characters, 6 + 2. Joined forms such as `--period=600` or `-mtext` do not match.
                if ((word.size() == opt.long_name.size() + 2 && word[1] == '-' &&
                     word.substr(2) == opt.long_name) ||
                    (opt.short_name != 0 && word.size() == 2 && word[1] == opt.short_name)) {
                    found = true;
                    break;
                }
                ++k;
            }
            if (!found) return false;
            if (opts.begin()[k].takes_value) {
                // The value is the next word, taken as it stands even if it starts with a dash. In
                // `--timeout 900` the index moves on to `900`, so the loop does not see that word
                // again as a positional.
                if (++i == words.size()) return false;
                s.value[k] = words[i];
            }
            s.given[k] = true;
            continue;
        }
        // Tested after the dash check, so the list's first word may not look like an option, while
        // later ones are taken verbatim. For `timed-pulse myid 600 check the ...` with three
        // slots, `check` arrives at count 2, and 2 + 1 == 3 starts the list there. `count` stays
        // at 2, so it covers just the fixed words.
        if (list && s.count + 1 == positionals) {
            s.list = words.subspan(i);
            return true;
        }
        if (s.count == positionals) return false;
        s.pos[s.count++] = word;
    }
    // Too few positionals is still a success here; callers compare `count` with what they require.
    return true;
}

// Accepts plain decimal digits that fill the whole word and do not exceed `max`. `12x` fails
// because parsing stops before the end, an empty word or a sign fails at once, and a number too
// large for 64 bits comes back as a range error.
std::optional<std::uint64_t> number(std::string_view text, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > max)
        return std::nullopt;
    return value;
}

std::string text(std::string_view v) { return std::string(v); }
// Absence is judged by `count`, not by content, so an empty word on the line still yields a
// present, empty string.
std::optional<std::string> maybe(const Scan& s, std::size_t slot) {
    if (slot < s.count) return std::string(s.pos[slot]);
    return std::nullopt;
}
std::optional<std::string> maybe_value(const Scan& s, std::size_t k) {
    if (s.given[k]) return std::string(s.value[k]);
    return std::nullopt;
}
// Copies each view into an owned string, so the record does not depend on the caller's words.
std::vector<std::string> words_of(Span list) { return std::vector<std::string>(list.begin(), list.end()); }

// The benchmark renders any error as the same text, so implementations have to agree on whether a
// line fails, not on the kind or message.
ParseError fault(ParseErrorKind kind, std::string_view what) { return ParseError{kind, std::string(what)}; }
ParseError unexpected() { return fault(ParseErrorKind::UnexpectedArgument, "unexpected argument"); }
ParseError missing() { return fault(ParseErrorKind::MissingArgument, "missing argument"); }
ParseError bad_value() { return fault(ParseErrorKind::BadValue, "bad value"); }

template <class V>
cli::Result<Cli> top(V value) {
    return Cli{Commands{std::move(value)}};
}
// Adds one more layer than `top`: the value goes into LiveCommands, which goes into the Live
// command.
template <class V>
cli::Result<Cli> live(V value) {
    return Cli{Commands{Commands::Live{LiveCommands{std::move(value)}}}};
}

// Commands with no arguments at all.
bool bare(Span rest) { return rest.empty(); }

// Takes the words after `live`, so word 0 is the sub-command. Branches check in a fixed order:
// undeclared or surplus words first, then missing ones, then number formats. The first failing
// check decides the error kind.
cli::Result<Cli> parse_live(Span words) {
    if (words.empty()) return fault(ParseErrorKind::HelpOnEmpty, "help");
    const std::string_view name = words[0];
    const Span rest = words.subspan(1);
    Scan s;
    if (name == "start" || name == "revive") {
        if (!scan(rest, 1, false, {{"period", true}}, s)) return unexpected();
        if (s.count < 1) return missing();
        std::optional<std::uint64_t> period;
        // The assignment inside the condition parses and stores in one step. Without `--period`
        // the number is not parsed and the field stays empty; `--period 300` stores 300. The bound
        // is the largest 64-bit value, so it excludes nothing.
        if (s.given[0] && !(period = number(s.value[0], ~std::uint64_t{0}))) return bad_value();
        if (name == "start") return live(LiveCommands::Start{text(s.pos[0]), period});
        return live(LiveCommands::Revive{text(s.pos[0]), period});
    }
    // The id and `--all` are independent: either, both or neither is accepted, and the record
    // carries what was given.
    if (name == "stop") {
        if (!scan(rest, 1, false, {{"all"}}, s)) return unexpected();
        return live(LiveCommands::Stop{maybe(s, 0), s.given[0]});
    }
    if (name == "list") return bare(rest) ? live(LiveCommands::List{}) : unexpected();
    if (name == "list-psyches") return bare(rest) ? live(LiveCommands::ListPsyches{}) : unexpected();
    if (name == "commune" || name == "psyche-download" || name == "clear-psyche") {
        if (!scan(rest, 1, false, {}, s)) return unexpected();
        if (name == "commune") return live(LiveCommands::Commune{maybe(s, 0)});
        if (name == "psyche-download") return live(LiveCommands::PsycheDownload{maybe(s, 0)});
        return live(LiveCommands::ClearPsyche{maybe(s, 0)});
    }
    if (name == "pulse-wait") {
        if (!scan(rest, 1, false, {}, s)) return unexpected();
        if (s.count < 1) return missing();
        const auto seconds = number(s.pos[0], ~std::uint64_t{0});
        if (!seconds) return bad_value();
        return live(LiveCommands::PulseWait{*seconds});
    }
    // Slot 0 is the id and slot 1 opens the list: `selfid summary text` gives `selfid` and a list
    // of two words.
    if (name == "context-save" || name == "amend-signoff") {
        if (!scan(rest, 2, true, {}, s)) return unexpected();
        if (s.count < 1) return missing();
        if (name == "context-save") return live(LiveCommands::ContextSave{text(s.pos[0]), words_of(s.list)});
        return live(LiveCommands::AmendSignoff{text(s.pos[0]), words_of(s.list)});
    }
    if (name == "boot-spine") {
        if (!scan(rest, 1, false, {}, s)) return unexpected();
        if (s.count < 1) return missing();
        return live(LiveCommands::BootSpine{text(s.pos[0])});
    }
    // The second word is kept as text, so `600` is not checked as a number here, unlike the
    // argument of `pulse-wait`.
    if (name == "timed-pulse") {
        if (!scan(rest, 3, true, {}, s)) return unexpected();
        if (s.count < 2) return missing();
        return live(LiveCommands::TimedPulse{text(s.pos[0]), text(s.pos[1]), words_of(s.list)});
    }
    if (name == "signoff") {
        // `-m` and `--message` share index 0. In `-m "final words"` the value is one word that
        // contains a space.
        if (!scan(rest, 2, false, {{"message", true, 'm'}}, s)) return unexpected();
        if (s.count < 1) return missing();
        return live(LiveCommands::Signoff{text(s.pos[0]), maybe(s, 1), maybe_value(s, 0)});
    }
    return fault(ParseErrorKind::UnrecognizedCommand, "unrecognized command");
}

}  // namespace

cli::Result<Cli> parse_floor(Span words) {
    // Covers both an empty word list and a program name alone, and makes the index and subspan
    // below valid.
    if (words.size() < 2) return fault(ParseErrorKind::HelpOnEmpty, "help");
    std::string_view name = words[1];
    const Span rest = words.subspan(2);
    // Aliases are folded into the main name before the dispatch, so both spellings build the same
    // record. Only the local view changes, not the caller's words.
    if (name == "deliver") name = "send";
    if (name == "ask") name = "ring";
    Scan s;
    if (name == "setup") {
        if (!scan(rest, 2, false, {}, s)) return unexpected();
        if (s.count < 1) return missing();
        return top(Commands::Setup{text(s.pos[0]), text(s.count > 1 ? s.pos[1] : "listen")});
    }
    if (name == "poll") {
        // The reads below use this list's order: flags at 0 to 2, options with values at 3 to 5.
        if (!scan(rest, 2, false,
                  {{"setup"}, {"live"}, {"psyche"}, {"timeout", true}, {"session-id", true}, {"pulse-interval", true}},
                  s))
            return unexpected();
        if (s.count < 1) return missing();
        Commands::Poll poll;
        poll.id = text(s.pos[0]);
        poll.mode = text(s.count > 1 ? s.pos[1] : "listen");
        poll.setup = s.given[0];
        poll.live = s.given[1];
        poll.psyche = s.given[2];
        // The default goes through the same conversion as a typed value, so `number` can fail only
        // on a word from the command line.
        const auto timeout = number(s.given[3] ? s.value[3] : "500", ~std::uint64_t{0});
        if (!timeout) return bad_value();
        poll.timeout = *timeout;
        poll.session_id = s.given[4] ? std::optional<std::string>(text(s.value[4])) : std::nullopt;
        if (s.given[5] && !(poll.pulse_interval = number(s.value[5], ~std::uint64_t{0})))
            return bad_value();
        return top(std::move(poll));
    }
    if (name == "send") {
        // In `send target --reply-to myid`, `myid` is consumed as the option's value, so the
        // second positional stays empty.
        if (!scan(rest, 2, false, {{"reply-to", true}, {"deferred"}}, s)) return unexpected();
        if (s.count < 1) return missing();
        return top(Commands::Send{text(s.pos[0]), maybe(s, 1), maybe_value(s, 0), s.given[1]});
    }
    if (name == "ring" || name == "reply") {
        if (!scan(rest, 2, false, {}, s)) return unexpected();
        if (s.count < 1) return missing();
        if (name == "ring") return top(Commands::Ring{text(s.pos[0]), maybe(s, 1)});
        return top(Commands::Reply{text(s.pos[0]), maybe(s, 1)});
    }
    if (name == "list") {
        // With zero positional slots the first plain word is refused, so only the flag may follow.
        if (!scan(rest, 0, false, {{"online"}}, s)) return unexpected();
        return top(Commands::List{s.given[0]});
    }
    if (name == "stop") {
        if (!scan(rest, 1, false, {{"all"}}, s)) return unexpected();
        return top(Commands::Stop{maybe(s, 0), s.given[0]});
    }
    if (name == "cleanup-session" || name == "reboot" || name == "list-working") {
        if (!scan(rest, 1, false, {}, s)) return unexpected();
        if (name == "cleanup-session") return top(Commands::CleanupSession{maybe(s, 0)});
        if (name == "reboot") return top(Commands::Reboot{maybe(s, 0)});
        return top(Commands::ListWorking{maybe(s, 0)});
    }
    if (name == "signoff" || name == "stash") {
        if (!scan(rest, 2, false, {}, s)) return unexpected();
        if (s.count < 1) return missing();
        if (name == "signoff") return top(Commands::Signoff{text(s.pos[0]), maybe(s, 1)});
        return top(Commands::Stash{text(s.pos[0]), maybe(s, 1)});
    }
    if (name == "doctor") {
        if (!scan(rest, 0, false, {{"fix"}}, s)) return unexpected();
        return top(Commands::Doctor{s.given[0]});
    }
    if (name == "live") return parse_live(rest);
    if (name == "_psyche-wrapper") {
        if (!scan(rest, 4, false, {}, s)) return unexpected();
        if (s.count < 4) return missing();
        const auto period = number(s.pos[1], ~std::uint64_t{0});
        // The bound is the largest 32-bit value, checked before the cast below, so the cast cannot
        // drop bits: 4294967295 passes and 4294967296 is a bad value.
        const auto gen = number(s.pos[2], 0xFFFF'FFFFu);
        if (!period || !gen) return bad_value();
        return top(Commands::PsycheWrapper{text(s.pos[0]), *period, static_cast<std::uint32_t>(*gen),
                                           text(s.pos[3])});
    }
    if (name == "_spine-wrapper" || name == "_touch-wrapper") {
        if (!scan(rest, 2, false, {}, s)) return unexpected();
        if (s.count < 2) return missing();
        if (name == "_spine-wrapper") return top(Commands::SpineWrapper{text(s.pos[0]), text(s.pos[1])});
        return top(Commands::TouchWrapper{text(s.pos[0]), text(s.pos[1])});
    }
    if (name == "_echo-commune") {
        if (!scan(rest, 3, false, {}, s)) return unexpected();
        if (s.count < 3) return missing();
        return top(Commands::EchoCommune{text(s.pos[0]), text(s.pos[1]), text(s.pos[2])});
    }
    // The names below take no arguments, so one check serves them. It also runs before an unknown
    // name is noticed: `zel foobar` ends as an unrecognized command, but `zel foobar x` as an
    // unexpected argument.
    if (!bare(rest)) return unexpected();
    if (name == "whoami") return top(Commands::Whoami{});
    if (name == "gsd-setup") return top(Commands::GsdSetup{});
    if (name == "session-resume") return top(Commands::SessionResume{});
    if (name == "plugin-session-start") return top(Commands::PluginSessionStart{});
    if (name == "env-setup") return top(Commands::EnvSetup{});
    if (name == "hook-subagent-start") return top(Commands::HookSubagentStart{});
    if (name == "hook-subagent-stop") return top(Commands::HookSubagentStop{});
    if (name == "hook-check") return top(Commands::HookCheck{});
    if (name == "hook-idle") return top(Commands::HookIdle{});
    if (name == "hook-prompt") return top(Commands::HookPrompt{});
    return fault(ParseErrorKind::UnrecognizedCommand, "unrecognized command");
}

}  // namespace bench
