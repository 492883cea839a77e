// Matching, taking values and help, against a small tree that has every kind of argument.
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "args/command.hpp"
#include "args/matches.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

using args::Action;
using args::Arg;
using args::Command;
using args::ErrorKind;
using args::ValueType;

// Tests the matcher against a fixture tree of constants. Table-driven tests run word lists through
// match and compare a one-line rendering of the taken values, or the error's kind and message,
// with the table's expectation. Help cases compare with render_help's own output, while literal
// strings pin that output in a separate test. The global allocation operators are replaced by ones
// that bump a per-thread counter, which one test reads before and after matching. At the end, main
// passes the table of tests to the runner.
constexpr Arg kRunArgs[] = {
    args::positional("target"),
    Arg{.id = "mode", .help = "How to run", .default_value = "listen", .has_default = true},
    Arg{.id = "timeout", .help = "Seconds to wait", .default_value = "500", .has_default = true,
        .is_positional = false, .type = ValueType::U64},
    args::option("count", ValueType::U32),
    args::flag("setup", "Run setup first"),
    args::option("reply_to"),
};
constexpr Arg kSecretArgs[] = {args::optional_positional("code")};
// The two short letters allow clusters such as `-um`. The word list has to stay the last
// positional, or the static_assert on kRoot stops the build.
constexpr Arg kPostArgs[] = {
    args::positional("self_id"),
    Arg{.id = "message", .help = "Text of the note", .is_positional = false, .short_name = 'm'},
    Arg{.id = "urgent", .is_positional = false, .short_name = 'u', .type = ValueType::Boolean,
        .action = Action::SetTrue},
    args::word_list("words"),
};
// A number taken as a positional: its faults are worded with `<SECONDS>`, where an option's are
// worded with its long name.
constexpr Arg kWaitArgs[] = {args::positional("seconds", ValueType::U64)};
// The help cases refer to these entries by index, 0 for post and 1 for wait, so a new entry
// belongs at the end.
constexpr Command kNoteCommands[] = {
    {.name = "post", .about = "Post a note", .group = "Post", .args = kPostArgs},
    {.name = "wait", .about = "Wait for a number of seconds", .group = "Wait", .args = kWaitArgs},
};
// The order matters twice: the help cases use the indexes 0 for run, 1 for secret and 2 for note,
// and the root's help lists the visible commands in this order.
constexpr Command kRootCommands[] = {
    {.name = "run", .about = "Run a target", .group = "Run", .args = kRunArgs},
    {.name = "secret", .about = "Hidden: internal", .group = "Secret", .hidden_alias = "covert",
     .args = kSecretArgs, .hidden = true},
    {.name = "note", .about = "Note commands", .subcommands = kNoteCommands, .subcommand_required = true,
     .help_when_empty = true},
};
// Sets help_when_empty but not subcommand_required, so its usage ends in `[COMMAND]`, while note,
// which sets both, ends in `<COMMAND>`.
constexpr Command kRoot{.name = "tool", .about = "Fixture tool", .subcommands = kRootCommands,
                        .help_when_empty = true};
// Matching a tree that breaks the limits aborts the process. Checking here turns a bad edit of the
// fixture into a build error instead of an aborted test run.
static_assert(args::declaration_problem(kRoot).empty());

using Words = std::vector<std::string_view>;

// Makes the label that tells table cases apart. Words are not quoted, so the single word `a b`
// reads like two.
std::string joined(const Words& words) {
    std::string out;
    for (const std::string_view word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Lets kinds be compared and reported as text. The switch has no default, so a compiler that warns
// about unhandled enumerators can point out a kind added later; the last return serves only values
// outside the enumerators.
std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::UnrecognizedCommand: return "UnrecognizedCommand";
        case ErrorKind::UnexpectedArgument: return "UnexpectedArgument";
        case ErrorKind::BadValue: return "BadValue";
        case ErrorKind::MissingArgument: return "MissingArgument";
        case ErrorKind::MissingCommand: return "MissingCommand";
        case ErrorKind::HelpRequested: return "HelpRequested";
        case ErrorKind::HelpOnEmpty: return "HelpOnEmpty";
    }
    return "?";
}

// Every declared value of a level, taken by the type its declaration implies, then the levels
// below: one line shows the whole match.
std::string describe(std::string_view name, args::Matches matches) {
    std::string out(name);
    // The loop walks the static declarations, not the slots, so taking values inside it does not
    // disturb the iteration.
    for (const Arg& arg : matches.command().args) {
        out += ' ';
        out += arg.id;
        out += '=';
        std::optional<std::string> shown;
        if (arg.action == Action::Append) {
            if (auto list = matches.take<std::vector<std::string>>(arg.id)) {
                shown = "[";
                // The comma goes before each element but the first, so the words `a` and `-h`
                // become `[a,-h]`.
                for (std::size_t i = 0; i < list->size(); ++i) *shown += (i ? "," : "") + (*list)[i];
                *shown += "]";
            }
        } else if (arg.type == ValueType::Text) {
            shown = matches.take<std::string>(arg.id);
        } else if (arg.type == ValueType::Boolean) {
            if (auto value = matches.take<bool>(arg.id)) shown = *value ? "true" : "false";
        } else if (arg.type == ValueType::U64) {
            if (auto value = matches.take<std::uint64_t>(arg.id)) shown = std::to_string(*value);
        } else if (auto value = matches.take<std::uint32_t>(arg.id)) {
            shown = std::to_string(*value);
        }
        out += shown ? *shown : "<none>";
    }
    // Recurses one level at a time and ends where no sub-command is left. `matches` was passed by
    // value, so the takes use up this call's own object.
    if (auto sub = matches.take_subcommand()) out += " > " + describe(sub->first, std::move(sub->second));
    return out;
}

// The result keeps a span over `words` and reads it when a list is taken. The vector must
// therefore outlive the result, which is why callers pass named vectors or table entries rather
// than temporaries.
args::Result<args::Matches, args::Error> run_match(const Words& words) { return args::match(kRoot, words); }

// Each expectation spells out every argument of the level, so a value that lands in the wrong slot
// shows up as well as a wrong value.
void successful_matches_give_typed_values() {
    struct Case {
        Words words;
        std::string_view expect;
    };
    // Two cases traced: in `-um - me`, `u` sets its flag and `m`, the last letter, takes the next
    // word, since a lone `-` does not look like an option; `me` is then the first positional.
    // `--reply-to=a=b` is split at its first `=`, which leaves the value `a=b`.
    const Case cases[] = {
        // Defaults are typed as if given; absent flags are false; absent options have nothing.
        {{"tool", "run", "x"},
         "tool > run target=x mode=listen timeout=500 count=<none> setup=false reply_to=<none>"},
        {{"tool", "run", "x", "fast", "--timeout", "7", "--count", "+42", "--setup", "--reply-to", "bob"},
         "tool > run target=x mode=fast timeout=7 count=42 setup=true reply_to=bob"},
        {{"tool", "run", "--timeout=0", "--reply-to=a=b", "x"},
         "tool > run target=x mode=listen timeout=0 count=<none> setup=false reply_to=a=b"},
        // Integer boundaries and the optional plus sign.
        {{"tool", "run", "x", "--count", "4294967295", "--timeout", "18446744073709551615"},
         "tool > run target=x mode=listen timeout=18446744073709551615 count=4294967295 setup=false "
         "reply_to=<none>"},
        {{"tool", "note", "wait", "+0"}, "tool > note > wait seconds=0"},
        {{"tool", "note", "wait", "007"}, "tool > note > wait seconds=7"},
        // After `--` and for a lone `-`, words are free words.
        {{"tool", "run", "--", "-x", "--setup"},
         "tool > run target=-x mode=--setup timeout=500 count=<none> setup=false reply_to=<none>"},
        {{"tool", "run", "-", "--reply-to", "-"},
         "tool > run target=- mode=listen timeout=500 count=<none> setup=false reply_to=-"},
        {{"tool", "run", "--", "-h"},
         "tool > run target=-h mode=listen timeout=500 count=<none> setup=false reply_to=<none>"},
        // `help` is only special where sub-commands are chosen.
        {{"tool", "run", "help"},
         "tool > run target=help mode=listen timeout=500 count=<none> setup=false reply_to=<none>"},
        // A hidden command matches by name and by alias, and is reported by name.
        {{"zzz", "covert", "c1"}, "tool > secret code=c1"},
        {{"tool", "secret"}, "tool > secret code=<none>"},
        // Short option forms and clusters.
        {{"tool", "note", "post", "me", "-m", "hi"}, "tool > note > post self_id=me message=hi urgent=false words=<none>"},
        {{"tool", "note", "post", "me", "-mhi"}, "tool > note > post self_id=me message=hi urgent=false words=<none>"},
        {{"tool", "note", "post", "me", "-m=hi"}, "tool > note > post self_id=me message=hi urgent=false words=<none>"},
        {{"tool", "note", "post", "-um", "-", "me"}, "tool > note > post self_id=me message=- urgent=true words=<none>"},
        {{"tool", "note", "post", "me", "--message", "a b"},
         "tool > note > post self_id=me message=a b urgent=false words=<none>"},
        // Once the word list has begun it takes every word, hyphens and help included.
        {{"tool", "note", "post", "me", "a", "-h", "--", "-m", "--urgent", "help"},
         "tool > note > post self_id=me message=<none> urgent=false words=[a,-h,--,-m,--urgent,help]"},
        {{"tool", "note", "post", "-u", "me", "-m", "x", "w"}, "tool > note > post self_id=me message=x urgent=true words=[w]"},
        {{"tool", "note", "post", "--", "me", "-u"}, "tool > note > post self_id=me message=<none> urgent=false words=[-u]"},
    };
    for (const Case& c : cases) {
        auto result = run_match(c.words);
        if (!result) {
            // error() may be read only after a failed match: on a successful one std::get would
            // throw std::bad_variant_access. The same holds for value() the other way round, so
            // the failure is reported before the line below.
            runner::fail(joined(c.words) + ": failed with " + std::string(kind_name(result.error().kind)) + ": " +
                         result.error().message);
        }
        runner::check_equal(describe("tool", std::move(result.value())), c.expect, joined(c.words));
    }
}

// Checks the kind and the wording together, since several faults share one kind: an unknown
// option, a surplus word, a repeated option and a value given to a flag are all
// UnexpectedArgument.
void match_errors_name_the_word_at_fault() {
    struct Case {
        Words words;
        ErrorKind kind;
        std::string_view message;
    };
    // Has to equal the reason that invalid_number gives for faults other than TooLarge; a change
    // of wording there needs the same change here.
    const std::string_view kNoDecimal = "expected a decimal number without sign or fraction";
    // Near pairs take different paths. `--timeout -1` lacks a value, because the next word looks
    // like an option, while `--timeout=-1` hands `-1` to the number parser. `-ux` sets `u` first
    // and then blames only `-x`. `note --` counts as having got a word, so it reports the missing
    // command instead of showing help. 4294967296 is one above the largest U32.
    const Case cases[] = {
        {{"tool", "foobar"}, ErrorKind::UnrecognizedCommand, "unrecognized subcommand 'foobar'"},
        {{"tool", "note", "bogus"}, ErrorKind::UnrecognizedCommand, "unrecognized subcommand 'bogus'"},
        {{"tool", "Run"}, ErrorKind::UnrecognizedCommand, "unrecognized subcommand 'Run'"},
        {{"tool", "help", "bogus"}, ErrorKind::UnrecognizedCommand, "unrecognized subcommand 'bogus'"},
        {{"tool", "help", "run", "x"}, ErrorKind::UnrecognizedCommand, "unrecognized subcommand 'x'"},
        {{"tool", "--version"}, ErrorKind::UnexpectedArgument, "unexpected argument '--version' found"},
        {{"tool", "run", "x", "--bogus=1"}, ErrorKind::UnexpectedArgument, "unexpected argument '--bogus' found"},
        {{"tool", "run", "x", "--reply_to", "a"}, ErrorKind::UnexpectedArgument, "unexpected argument '--reply_to' found"},
        {{"tool", "run", "x", "y", "z"}, ErrorKind::UnexpectedArgument, "unexpected argument 'z' found"},
        {{"tool", "secret", "a", "b"}, ErrorKind::UnexpectedArgument, "unexpected argument 'b' found"},
        {{"tool", "run", "x", "-1"}, ErrorKind::UnexpectedArgument, "unexpected argument '-1' found"},
        {{"tool", "note", "post", "me", "-ux"}, ErrorKind::UnexpectedArgument, "unexpected argument '-x' found"},
        {{"tool", "run", "x", "--setup", "--setup"}, ErrorKind::UnexpectedArgument,
         "the argument '--setup' cannot be used multiple times"},
        {{"tool", "run", "x", "--count", "1", "--count=2"}, ErrorKind::UnexpectedArgument,
         "the argument '--count <COUNT>' cannot be used multiple times"},
        {{"tool", "note", "post", "me", "-m", "a", "--message=b"}, ErrorKind::UnexpectedArgument,
         "the argument '--message <MESSAGE>' cannot be used multiple times"},
        {{"tool", "note", "post", "me", "-uu"}, ErrorKind::UnexpectedArgument,
         "the argument '--urgent' cannot be used multiple times"},
        {{"tool", "run", "x", "--setup=yes"}, ErrorKind::UnexpectedArgument,
         "unexpected value 'yes' for '--setup': it takes no value"},
        // Options missing their value: at the end, or followed by something that looks like an option.
        {{"tool", "run", "x", "--timeout"}, ErrorKind::BadValue,
         "a value is required for '--timeout <TIMEOUT>' but none was supplied"},
        {{"tool", "run", "x", "--reply-to", "--setup"}, ErrorKind::BadValue,
         "a value is required for '--reply-to <REPLY_TO>' but none was supplied"},
        {{"tool", "run", "x", "--timeout", "-1"}, ErrorKind::BadValue,
         "a value is required for '--timeout <TIMEOUT>' but none was supplied"},
        {{"tool", "note", "post", "me", "-m"}, ErrorKind::BadValue,
         "a value is required for '--message <MESSAGE>' but none was supplied"},
        // Integers out of range or not decimal.
        {{"tool", "run", "x", "--count", "4294967296"}, ErrorKind::BadValue,
         "invalid value '4294967296' for '--count <COUNT>': the number is larger than 4294967295"},
        {{"tool", "run", "x", "--timeout", "18446744073709551616"}, ErrorKind::BadValue,
         "invalid value '18446744073709551616' for '--timeout <TIMEOUT>': the number is larger than "
         "18446744073709551615"},
        {{"tool", "note", "wait", "99999999999999999999999"}, ErrorKind::BadValue,
         "invalid value '99999999999999999999999' for '<SECONDS>': the number is larger than "
         "18446744073709551615"},
        {{"tool", "note", "wait", "abc"}, ErrorKind::BadValue, "invalid value 'abc' for '<SECONDS>': "},
        {{"tool", "note", "wait", "1.5"}, ErrorKind::BadValue, "invalid value '1.5' for '<SECONDS>': "},
        {{"tool", "note", "wait", "+"}, ErrorKind::BadValue, "invalid value '+' for '<SECONDS>': "},
        {{"tool", "note", "wait", "++1"}, ErrorKind::BadValue, "invalid value '++1' for '<SECONDS>': "},
        {{"tool", "note", "wait", " 1"}, ErrorKind::BadValue, "invalid value ' 1' for '<SECONDS>': "},
        {{"tool", "note", "wait", "99999999999999999999x"}, ErrorKind::BadValue,
         "invalid value '99999999999999999999x' for '<SECONDS>': "},
        {{"tool", "run", "x", "--timeout=-1"}, ErrorKind::BadValue, "invalid value '-1' for '--timeout <TIMEOUT>': "},
        {{"tool", "run", "x", "--timeout="}, ErrorKind::BadValue, "invalid value '' for '--timeout <TIMEOUT>': "},
        // End of a level: required positionals, then the required sub-command.
        {{"tool", "run"}, ErrorKind::MissingArgument, "the following required argument was not provided: <TARGET>"},
        {{"tool", "run", "--setup"}, ErrorKind::MissingArgument,
         "the following required argument was not provided: <TARGET>"},
        {{"tool", "note", "post"}, ErrorKind::MissingArgument,
         "the following required argument was not provided: <SELF_ID>"},
        {{"tool", "note", "--"}, ErrorKind::MissingCommand, "a subcommand is required but one was not provided"},
        // The first fault in word order wins, even over a later help request.
        {{"tool", "run", "--bogus", "-h"}, ErrorKind::UnexpectedArgument, "unexpected argument '--bogus' found"},
    };
    for (const Case& c : cases) {
        auto result = run_match(c.words);
        // A match where a failure was expected has no error to read, so it is reported before
        // error() is called.
        if (result) runner::fail(joined(c.words) + ": matched, expected " + std::string(kind_name(c.kind)));
        runner::check_equal(kind_name(result.error().kind), kind_name(c.kind), joined(c.words));
        const std::string& message = result.error().message;
        // A message ending in ": " is checked up to the reason, which has its own cases above.
        if (c.message.ends_with(": ")) {
            // substr with a length copes with a message shorter than the prefix: it yields what
            // there is, and the comparison fails.
            runner::check_equal(std::string_view(message).substr(0, c.message.size()), c.message, joined(c.words));
            // Needs the prefix to have matched, because substr throws std::out_of_range when its
            // start lies beyond the end of the message. For `abc` the remainder is the text that
            // follows `for '<SECONDS>': `.
            runner::check_equal(std::string_view(message).substr(c.message.size()), kNoDecimal, joined(c.words));
        } else {
            runner::check_equal(message, c.message, joined(c.words));
        }
    }
}

// The expected text comes from render_help itself, so these cases show which command and path the
// matcher picked, not that the wording is right.
void help_kinds_render_the_right_command() {
    struct Case {
        Words words;
        ErrorKind kind;
        // Points into the fixture, which has static storage, so the pointer stays valid for the
        // whole run.
        const Command* command;
        // Holds the commands' own names, as the matcher records them: the case that asks for
        // `covert` expects `secret` here.
        Words path;
    };
    const Command& note = kRootCommands[2];
    // In `help note post` the root has no sub-command called help, so the matcher walks on from
    // the root through note to post and the path grows from one name to three. In `-uh` the `h`
    // returns at once, before the end-of-level check could complain about the absent self_id.
    const Case cases[] = {
        {{"tool"}, ErrorKind::HelpOnEmpty, &kRoot, {"tool"}},
        {{"tool", "-h"}, ErrorKind::HelpRequested, &kRoot, {"tool"}},
        {{"tool", "--help"}, ErrorKind::HelpRequested, &kRoot, {"tool"}},
        {{"tool", "help"}, ErrorKind::HelpRequested, &kRoot, {"tool"}},
        {{"tool", "help", "note", "post"}, ErrorKind::HelpRequested, &kNoteCommands[0], {"tool", "note", "post"}},
        {{"tool", "help", "covert"}, ErrorKind::HelpRequested, &kRootCommands[1], {"tool", "secret"}},
        // Help on empty comes before the missing sub-command.
        {{"tool", "note"}, ErrorKind::HelpOnEmpty, &note, {"tool", "note"}},
        {{"tool", "note", "help"}, ErrorKind::HelpRequested, &note, {"tool", "note"}},
        {{"tool", "note", "help", "wait"}, ErrorKind::HelpRequested, &kNoteCommands[1], {"tool", "note", "wait"}},
        {{"tool", "run", "x", "-h"}, ErrorKind::HelpRequested, &kRootCommands[0], {"tool", "run"}},
        {{"tool", "run", "--help", "--bogus"}, ErrorKind::HelpRequested, &kRootCommands[0], {"tool", "run"}},
        {{"tool", "note", "post", "-uh"}, ErrorKind::HelpRequested, &kNoteCommands[0], {"tool", "note", "post"}},
        {{"tool", "note", "post", "--help", "me"}, ErrorKind::HelpRequested, &kNoteCommands[0],
         {"tool", "note", "post"}},
    };
    for (const Case& c : cases) {
        auto result = run_match(c.words);
        if (result) runner::fail(joined(c.words) + ": matched, expected " + std::string(kind_name(c.kind)));
        runner::check_equal(kind_name(result.error().kind), kind_name(c.kind), joined(c.words));
        runner::check_equal(result.error().message, args::render_help(*c.command, c.path), joined(c.words));
    }
}

// Pins the layout character by character, including that a row without a description ends right
// after its left cell.
void help_text_of_fixture_is_exact() {
    const Words root_path = {"tool"};
    // `secret` is absent because it is hidden, yet the `help` row is there without being declared.
    // The usage has no `[OPTIONS]`, since the root declares none.
    runner::check_equal(args::render_help(kRoot, root_path),
                "Fixture tool\n"
                "\n"
                "Usage: tool [COMMAND]\n"
                "\n"
                "Commands:\n"
                "  run         Run a target\n"
                "  note        Note commands\n"
                "  help        Print this message or the help of the given subcommand(s)\n"
                "\n"
                "Options:\n"
                "  -h, --help  Print help\n",
                "root help");
    const Words run_path = {"tool", "run"};
    // The widest left cell is `    --reply-to <REPLY_TO>` with 25 characters, so `[MODE]` is
    // followed by 25 - 6 + 2 = 21 blanks, although the two stand in different sections. Usage puts
    // `[OPTIONS]` before the positionals whatever the order of declaration.
    runner::check_equal(args::render_help(kRootCommands[0], run_path),
                "Run a target\n"
                "\n"
                "Usage: tool run [OPTIONS] <TARGET> [MODE]\n"
                "\n"
                "Arguments:\n"
                "  <TARGET>\n"
                "  [MODE]                     How to run [default: listen]\n"
                "\n"
                "Options:\n"
                "      --timeout <TIMEOUT>    Seconds to wait [default: 500]\n"
                "      --count <COUNT>\n"
                "      --setup                Run setup first\n"
                "      --reply-to <REPLY_TO>\n"
                "  -h, --help                 Print help\n",
                "run help");
    const Words post_path = {"tool", "note", "post"};
    // The four characters of `-m, ` take the place of the four blanks that an option without a
    // letter gets, which keeps long names in one column. The dots of a word list stand outside its
    // brackets.
    runner::check_equal(args::render_help(kNoteCommands[0], post_path),
                "Post a note\n"
                "\n"
                "Usage: tool note post [OPTIONS] <SELF_ID> [WORDS]...\n"
                "\n"
                "Arguments:\n"
                "  <SELF_ID>\n"
                "  [WORDS]...\n"
                "\n"
                "Options:\n"
                "  -m, --message <MESSAGE>  Text of the note\n"
                "  -u, --urgent\n"
                "  -h, --help               Print help\n",
                "post help");
    const Words note_path = {"tool", "note"};
    runner::check_equal(args::render_usage(kRootCommands[2], note_path), "Usage: tool note <COMMAND>", "note usage");
    runner::check_equal(args::render_usage(kRoot, root_path), "Usage: tool [COMMAND]", "root usage");
}

// Follows results through both levels. The order of the checks matters, because each successful
// take changes what the next one finds.
void matches_values_are_taken_once() {
    const Words words = {"tool", "covert", "c1"};
    auto secret = run_match(words);
    runner::check(secret.has_value(), "covert c1 matches");
    runner::check(secret->subcommand_name() == std::optional<std::string_view>("secret"),
                  "the alias is reported by the command's name");

    const Words run_words = {"tool", "run", "x", "--setup"};
    auto result = run_match(run_words);
    runner::check(result.has_value(), "run x --setup matches");
    // A reference, not a copy, so the takes below change the result itself and the repeated takes
    // see it.
    args::Matches& root = result.value();
    // The object stands for level 0, whose command declares no arguments, so the search ends
    // without finding the id although run has a target.
    runner::check(root.take<std::string>("target") == std::nullopt, "the root has no value of its level below");
    auto sub = root.take_subcommand();
    runner::check(sub.has_value() && sub->first == "run", "the sub-command is run");
    runner::check(!root.take_subcommand().has_value(), "a second take of the sub-command finds nothing");
    runner::check(!root.subcommand_name().has_value(), "a taken sub-command has no name to read");

    args::Matches& run = sub->second;
    runner::check(run.command().name == "run", "the sub-command's match result stands for run");
    // Comes before the right take on purpose: the next line still gets `x`, which shows that a
    // take with the wrong type leaves the value in place.
    runner::check(run.take<std::uint64_t>("target") == std::nullopt, "a Text value is no U64");
    runner::check(run.take<std::string>("target") == std::optional<std::string>("x"), "target is x");
    runner::check(run.take<std::string>("target") == std::nullopt, "target is taken once");
    runner::check(run.take<std::uint32_t>("timeout") == std::nullopt, "a U64 value is no U32");
    runner::check(run.take<std::string>("timeout") == std::nullopt, "a U64 value is no text");
    // The default was parsed from its text `500` when the level was finished, so it arrives as a
    // number just as a given value would. The two refused takes above have not used it up.
    runner::check(run.take<std::uint64_t>("timeout") == std::optional<std::uint64_t>(500), "timeout defaults to 500");
    runner::check(run.take<std::uint64_t>("timeout") == std::nullopt, "timeout is taken once");
    runner::check(run.take<bool>("setup") == std::optional<bool>(true), "setup is given");
    runner::check(run.take<bool>("setup") == std::nullopt, "setup is taken once");
    runner::check(run.take<std::string>("nonesuch") == std::nullopt, "an undeclared id has no value");
    // Two levels were matched and this object stands for the second, so there is nothing below it.
    runner::check(!run.take_subcommand().has_value(), "run has no sub-command");

    // A default-constructed result has nothing in it and does not crash.
    args::Matches empty;
    // The two takes stop at different places: the flag at the null command pointer, the
    // sub-command at the level count, where 0 + 1 is already not below 0.
    runner::check(!empty.take<bool>("setup").has_value() && !empty.take_subcommand().has_value(),
                  "an empty result yields nothing");
}

void declaration_problems_are_found() {
    // The trees are static because a constexpr Command may hold pointers only to objects with
    // static storage. This array has one argument more than kMaxArgs.
    static constexpr Arg kNine[] = {args::flag("a"), args::flag("b"), args::flag("c"), args::flag("d"), args::flag("e"),
                             args::flag("f"), args::flag("g"), args::flag("i"), args::flag("j")};
    static constexpr Command kTooManyArgs{.name = "t", .args = kNine};
    // Views the first eight of the same nine flags, so the two cases lie on either side of the
    // limit.
    static constexpr Command kEightArgs{.name = "t", .args = std::span(kNine).first(8)};
    // Built from the leaf upwards, since each level points at the one below. d1 to d4 are exactly
    // the four levels allowed; with d0 on top, d4 is reached at depth 5, which is over kMaxDepth.
    static constexpr Command kLevel4[] = {{.name = "d4"}};
    static constexpr Command kLevel3[] = {{.name = "d3", .subcommands = kLevel4}};
    static constexpr Command kLevel2[] = {{.name = "d2", .subcommands = kLevel3}};
    static constexpr Command kFourLevels{.name = "d1", .subcommands = kLevel2};
    // The span treats the single command as an array of one, so the four-level tree is reused as
    // it stands.
    static constexpr Command kFiveLevels[] = {{.name = "d0", .subcommands = std::span(&kFourLevels, 1)}};
    static constexpr Arg kListFirst[] = {args::word_list("words"), args::positional("after")};
    static constexpr Command kListNotLast{.name = "t", .args = kListFirst};
    // A flag may follow a word list: only a later positional is refused, because the list would
    // swallow its word.
    static constexpr Arg kListThenOption[] = {args::positional("first"), args::word_list("words"), args::flag("all")};
    static constexpr Command kListThenFlag{.name = "t", .args = kListThenOption};
    static constexpr Arg kBadU64[] = {Arg{.id = "n", .default_value = "5x", .has_default = true, .type = ValueType::U64}};
    static constexpr Command kBadDefault{.name = "t", .args = kBadU64};
    // 4294967296 fits in 64 bits, so the fault comes from the U32 limit and not from the digits.
    static constexpr Arg kBigU32[] = {Arg{.id = "n", .default_value = "4294967296", .has_default = true,
                                   .is_positional = false, .type = ValueType::U32}};
    static constexpr Command kTooBigDefault{.name = "t", .args = kBigU32};
    // The flag's id equals the group name used below. kGroupApart views only the first argument,
    // so the same group name is acceptable there.
    static constexpr Arg kNamedLikeGroup[] = {args::positional("first"), args::flag("Post")};
    static constexpr Command kGroupClash{.name = "t", .group = "Post", .args = kNamedLikeGroup};
    static constexpr Command kGroupApart{.name = "t", .group = "Post", .args = std::span(kNamedLikeGroup).first(1)};
    // The root of this tree has no problem of its own, so the case passes only if the recursion
    // carries the leaf's problem upwards.
    static constexpr Command kBadLeaf[] = {kTooManyArgs};
    static constexpr Command kBadBelow{.name = "root", .subcommands = kBadLeaf};

    struct Case {
        std::string_view name;
        const Command* command;
        std::string_view problem;
    };
    // An empty expectation stands for a tree that can be matched. The acceptable trees sit close
    // to the faulty ones, eight arguments against nine and four levels against five, so a limit
    // that is off by one fails here.
    const Case cases[] = {
        {"fixture", &kRoot, ""},
        {"eight arguments", &kEightArgs, ""},
        {"four levels", &kFourLevels, ""},
        {"word list then a flag", &kListThenFlag, ""},
        {"group apart from its arguments", &kGroupApart, ""},
        {"group named as an argument", &kGroupClash, "a group has the id of an argument"},
        {"nine arguments", &kTooManyArgs, "a command declares more than kMaxArgs arguments"},
        {"nine arguments below the root", &kBadBelow, "a command declares more than kMaxArgs arguments"},
        {"five levels", &kFiveLevels[0], "the command tree is deeper than kMaxDepth levels"},
        {"word list before a positional", &kListNotLast, "a word list is not the last positional"},
        {"letters in a U64 default", &kBadDefault, "a default does not parse as its argument's type"},
        {"U32 default out of range", &kTooBigDefault, "a default does not parse as its argument's type"},
    };
    for (const Case& c : cases) runner::check_equal(args::declaration_problem(*c.command), c.problem, std::string(c.name));
}

// Counts this thread's allocations, so other threads of the runner do not disturb the count.
thread_local std::size_t t_allocations = 0;

void success_path_allocates_nothing() {
    // Between them the cases use positionals, both forms of option value, an alias, a cluster of
    // short letters and a word list. The vectors are built here, before any count is read.
    const Words cases[] = {
        {"tool", "run", "x", "fast", "--timeout", "7", "--count=9", "--setup"},
        {"tool", "covert", "c1"},
        {"tool", "note", "post", "-um", "hi", "me", "a", "-b", "c"},
    };
    for (const Words& words : cases) {
        const std::size_t before = t_allocations;
        auto result = args::match(kRoot, words);
        // Taking the sub-command belongs to the measured stretch, as it copies a Matches, which
        // holds no heap memory. No values are taken, because a string or a vector handed out may
        // allocate.
        auto sub = result ? result->take_subcommand() : std::nullopt;
        // Read before the checks, so that whatever they allocate is not counted.
        const std::size_t after = t_allocations;
        runner::check(sub.has_value(), "the command line matches");
        if (after != before)
            runner::fail(joined(words) + ": " + std::to_string(after - before) + " allocations while matching");
    }
}

void bench_match_typical(runner::Bencher& bencher) {
    const Words words = {"tool", "note", "post", "-m", "done", "me", "some", "words"};
    bool matched = true;
    // The words are built once outside the lambda, which leaves only the match and the test of its
    // result inside. Folding that result into `matched` lets the check afterwards notice a failed
    // match; after a failure the `&&` skips further matching.
    bencher.iter([&] { matched = matched && args::match(kRoot, words).has_value(); });
    runner::check(matched, "the benchmark's command line matches");
}

// main reaches the tests through this table alone, so a new test function has to be entered here
// as well as written.
constexpr runner::TestDescriptor kTests[] = {
    runner::bench("bench_match_typical", bench_match_typical),
    runner::test("declaration_problems_are_found", declaration_problems_are_found),
    runner::test("help_kinds_render_the_right_command", help_kinds_render_the_right_command),
    runner::test("help_text_of_fixture_is_exact", help_text_of_fixture_is_exact),
    runner::test("match_errors_name_the_word_at_fault", match_errors_name_the_word_at_fault),
    runner::test("matches_values_are_taken_once", matches_values_are_taken_once),
    runner::test("success_path_allocates_nothing", success_path_allocates_nothing),
    runner::test("successful_matches_give_typed_values", successful_matches_give_typed_values),
};
// The entries stand in order of their names, with bench_match_typical first; a new one goes in at
// its alphabetical place and not at the end.
static_assert(runner::sorted_unique(kTests));

}  // namespace

// Replaced so that a test can see allocations made on its own thread. None of them is
// inlined: GCC 12 would otherwise pair the inlined malloc or free with the other operator and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // Counted before the attempt, so a failed allocation counts too. The standard array form calls
    // this operator by default, so `new[]` is counted as well.
    ++t_allocations;
    // malloc(0) may return null, which would be mistaken for exhaustion and throw; operator new
    // has to return a non-null pointer for size zero, so one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// free matches the malloc in both forms of new above and below, and it accepts null, as a delete
// must.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call this sized form when it knows the size of the object; free does not need
// it.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort takes its buffer through them), so every block
// freed here was allocated here.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++t_allocations;
    // Hands malloc's null on to the caller, since this form reports failure by its result and must
    // not throw.
    return std::malloc(size == 0 ? 1 : size);
}
// Called when a constructor throws inside a nothrow new expression, to give the block back.
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

// Control that returns from test_main falls off the end of main, which means exit status 0, so any
// other status has to be set by test_main itself.
int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
