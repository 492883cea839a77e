// The `zel` grammar end to end: words in, record (as debug text) or failure kind out.
#include <array>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/records.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

using cli::Cli;
using cli::Commands;
using cli::LiveCommands;
using cli::ParseErrorKind;
using Words = std::vector<std::string_view>;

// Runs whole command lines through the parser and compares the record's debug text or the failure
// kind with two tables, one of lines that parse and one of lines that are refused. Further tests
// cover the overloads, the shape of the declared tree and parsing on several threads at once.
// Small fixture trees feed the from_matches conversions directly, to reach errors that the real
// tree stops earlier, during matching. The tables are shared: the thread test replays their rows
// against results computed on one thread.
std::string join(const Words& words) {
    std::string out;
    for (std::string_view w : words) {
        if (!out.empty()) out += ' ';
        out += cli::debug_text(w);
    }
    return out;
}

// The record as debug text, "<no command>" for an empty Cli, or the failure kind.
std::string outcome(const Words& words) {
    const cli::Result<Cli> result = Cli::parse_arguments(std::span<const std::string_view>(words));
    // The message is dropped here, so the tables don't depend on its wording. Exact messages are
    // compared in the from_matches tests.
    if (!result) return "error " + std::string(cli::kind_name(result.error().kind));
    // A successful parse can still carry no command, and dereferencing the empty optional below
    // would be undefined behaviour.
    if (!result->command) return "<no command>";
    return cli::debug_text(*result->command);
}

// The words start with the program name, as parse_arguments expects. They are views of string
// literals, which live as long as the program, so rows can be shared between threads without
// copying.
struct ParseCase {
    Words words;
    std::string_view expect;
};

// Defaults come from the declared tree, not from the record's own initializers: Poll starts with
// timeout = 0, yet a plain `poll myid` must give 500. An explicit 0 for the pulse interval must
// show as Some(0), not None. Options may stand before, between or after the positionals, as in
// `poll --timeout 0 myid once --pulse-interval 30`. An alias leaves no trace in the record, so
// `deliver bob alice` gives Send. An empty word is a value, so `setup ""` has an empty id rather
// than a missing one.
const ParseCase kParses[] = {
    // Defaults and optional fields.
    {{"zel", "setup", "myid"}, R"(Setup { id: "myid", mode: "listen" })"},
    {{"zel", "setup", "myid", "push"}, R"(Setup { id: "myid", mode: "push" })"},
    {{"zel", "setup", ""}, R"(Setup { id: "", mode: "listen" })"},
    {{"zel", "poll", "myid"},
     R"(Poll { id: "myid", mode: "listen", setup: false, live: false, psyche: false, timeout: 500, session_id: None, pulse_interval: None })"},
    {{"zel", "poll", "myid", "--setup", "--live", "--psyche", "--session-id", "123e4567-e89b-12d3-a456-426614174000",
      "--timeout", "18446744073709551615", "--pulse-interval", "0"},
     R"(Poll { id: "myid", mode: "listen", setup: true, live: true, psyche: true, timeout: 18446744073709551615, session_id: Some("123e4567-e89b-12d3-a456-426614174000"), pulse_interval: Some(0) })"},
    {{"zel", "poll", "--timeout", "0", "myid", "once", "--pulse-interval", "30"},
     R"(Poll { id: "myid", mode: "once", setup: false, live: false, psyche: false, timeout: 0, session_id: None, pulse_interval: Some(30) })"},
    // Messaging, with the hidden aliases resolving to their command.
    {{"zel", "send", "bob"}, R"(Send { target: "bob", from: None, reply_to: None, deferred: false })"},
    {{"zel", "send", "bob", "alice", "--reply-to", "carol", "--deferred"},
     R"(Send { target: "bob", from: Some("alice"), reply_to: Some("carol"), deferred: true })"},
    {{"zel", "send", "--deferred", "bob"}, R"(Send { target: "bob", from: None, reply_to: None, deferred: true })"},
    {{"zel", "deliver", "bob", "alice"}, R"(Send { target: "bob", from: Some("alice"), reply_to: None, deferred: false })"},
    {{"zel", "send", "say \"hi\"\n"}, R"(Send { target: "say \"hi\"\n", from: None, reply_to: None, deferred: false })"},
    {{"zel", "ring", "bob"}, R"(Ring { target: "bob", from: None })"},
    {{"zel", "ask", "bob", "alice"}, R"(Ring { target: "bob", from: Some("alice") })"},
    {{"zel", "list"}, "List { online: false }"},
    {{"zel", "list", "--online"}, "List { online: true }"},
    {{"zel", "whoami"}, "Whoami"},
    {{"zel", "stop"}, "Stop { id: None, all: false }"},
    {{"zel", "stop", "--all"}, "Stop { id: None, all: true }"},
    {{"zel", "stop", "myid", "--all"}, R"(Stop { id: Some("myid"), all: true })"},
    {{"zel", "list-working"}, "ListWorking { self_id: None }"},
    {{"zel", "list-working", "me"}, R"(ListWorking { self_id: Some("me") })"},
    // The program name is never matched.
    {{"/usr/local/bin/anything", "whoami"}, "Whoami"},
    {{"--help", "whoami"}, "Whoami"},
    // Session, maintenance and the hidden deprecated commands, which keep their own records.
    {{"zel", "cleanup-session"}, "CleanupSession { session_id: None }"},
    {{"zel", "cleanup-session", "abc"}, R"(CleanupSession { session_id: Some("abc") })"},
    {{"zel", "gsd-setup"}, "GsdSetup"},
    {{"zel", "reboot"}, "Reboot { id: None }"},
    {{"zel", "reboot", "agent"}, R"(Reboot { id: Some("agent") })"},
    {{"zel", "signoff", "myid"}, R"(Signoff { id: "myid", has_psyche: None })"},
    {{"zel", "stash", "myid"}, R"(Stash { id: "myid", has_psyche: None })"},
    {{"zel", "stash", "myid", "has_psyche"}, R"(Stash { id: "myid", has_psyche: Some("has_psyche") })"},
    {{"zel", "reply", "alice", "me"}, R"(Reply { sender: "alice", my_id: Some("me") })"},
    {{"zel", "session-resume"}, "SessionResume"},
    {{"zel", "plugin-session-start"}, "PluginSessionStart"},
    {{"zel", "env-setup"}, "EnvSetup"},
    {{"zel", "doctor"}, "Doctor { fix: false }"},
    {{"zel", "doctor", "--fix"}, "Doctor { fix: true }"},
    // Hidden hooks and workers parse like visible commands.
    {{"zel", "hook-subagent-start"}, "HookSubagentStart"},
    {{"zel", "hook-subagent-stop"}, "HookSubagentStop"},
    {{"zel", "hook-check"}, "HookCheck"},
    {{"zel", "hook-idle"}, "HookIdle"},
    {{"zel", "hook-prompt"}, "HookPrompt"},
    {{"zel", "_psyche-wrapper", "me", "600", "4294967295", "sess"},
     R"(PsycheWrapper { self_id: "me", period: 600, gen: 4294967295, session_name: "sess" })"},
    {{"zel", "_psyche-wrapper", "me", "18446744073709551615", "0", "sess"},
     R"(PsycheWrapper { self_id: "me", period: 18446744073709551615, gen: 0, session_name: "sess" })"},
    {{"zel", "_spine-wrapper", "s", "t"}, R"(SpineWrapper { spine_id: "s", touch_id: "t" })"},
    {{"zel", "_touch-wrapper", "s", "t"}, R"(TouchWrapper { spine_id: "s", touch_id: "t" })"},
    {{"zel", "_echo-commune", "uuid", "me", "psyche"},
     R"(EchoCommune { session_uuid: "uuid", self_id: "me", psyche_id: "psyche" })"},
    // The live group.
    {{"zel", "live", "start", "waffle"}, R"(Live { command: Start { id: "waffle", period: None } })"},
    {{"zel", "live", "start", "waffle", "--period", "600"}, R"(Live { command: Start { id: "waffle", period: Some(600) } })"},
    {{"zel", "live", "start", "--period", "600", "waffle"}, R"(Live { command: Start { id: "waffle", period: Some(600) } })"},
    {{"zel", "live", "stop"}, "Live { command: Stop { id: None, all: false } }"},
    {{"zel", "live", "stop", "--all"}, "Live { command: Stop { id: None, all: true } }"},
    {{"zel", "live", "stop", "myid"}, R"(Live { command: Stop { id: Some("myid"), all: false } })"},
    {{"zel", "live", "list"}, "Live { command: List }"},
    {{"zel", "live", "list-psyches"}, "Live { command: ListPsyches }"},
    {{"zel", "live", "commune"}, "Live { command: Commune { self_id: None } }"},
    {{"zel", "live", "commune", "me"}, R"(Live { command: Commune { self_id: Some("me") } })"},
    {{"zel", "live", "pulse-wait", "120"}, "Live { command: PulseWait { seconds: 120 } }"},
    {{"zel", "live", "pulse-wait", "18446744073709551615"}, "Live { command: PulseWait { seconds: 18446744073709551615 } }"},
    {{"zel", "live", "context-save", "selfid"}, R"(Live { command: ContextSave { self_id: "selfid", summary: [] } })"},
    {{"zel", "live", "context-save", "selfid", "summary", "text"},
     R"(Live { command: ContextSave { self_id: "selfid", summary: ["summary", "text"] } })"},
    {{"zel", "live", "psyche-download"}, "Live { command: PsycheDownload { self_id: None } }"},
    {{"zel", "live", "clear-psyche", "me"}, R"(Live { command: ClearPsyche { self_id: Some("me") } })"},
    {{"zel", "live", "revive", "myid"}, R"(Live { command: Revive { id: "myid", period: None } })"},
    {{"zel", "live", "revive", "myid", "--period", "300"}, R"(Live { command: Revive { id: "myid", period: Some(300) } })"},
    {{"zel", "live", "boot-spine", "spine"}, R"(Live { command: BootSpine { id: "spine" } })"},
    {{"zel", "live", "timed-pulse", "myid", "600"}, R"(Live { command: TimedPulse { self_id: "myid", time_spec: "600", message: [] } })"},
    // Once a word list has begun, words with hyphens are values.
    {{"zel", "live", "timed-pulse", "myid", "600", "work", "--all", "done"},
     R"(Live { command: TimedPulse { self_id: "myid", time_spec: "600", message: ["work", "--all", "done"] } })"},
    {{"zel", "live", "amend-signoff", "doyle", "extra", "-m", "--period", "5"},
     R"(Live { command: AmendSignoff { self_id: "doyle", message: ["extra", "-m", "--period", "5"] } })"},
    {{"zel", "live", "amend-signoff", "doyle", "extra", "work", "done"},
     R"(Live { command: AmendSignoff { self_id: "doyle", message: ["extra", "work", "done"] } })"},
    {{"zel", "live", "amend-signoff", "doyle"}, R"(Live { command: AmendSignoff { self_id: "doyle", message: [] } })"},
    {{"zel", "live", "signoff", "myid", "-m", "done"},
     R"(Live { command: Signoff { id: "myid", has_psyche: None, message: Some("done") } })"},
    {{"zel", "live", "signoff", "myid", "has_psyche", "--message", "done"},
     R"(Live { command: Signoff { id: "myid", has_psyche: Some("has_psyche"), message: Some("done") } })"},
    {{"zel", "live", "signoff", "myid"}, R"(Live { command: Signoff { id: "myid", has_psyche: None, message: None } })"},
};

// Goes through the table in order and reports a mismatch with its words quoted and escaped by
// join, so that an empty word or a line break in the input stays visible.
void parses_each_command_line_into_its_record() {
    for (const ParseCase& c : kParses) {
        const std::string got = outcome(c.words);
        if (got != c.expect) runner::fail("words " + join(c.words) + "\n  got:  " + got + "\n  want: " + std::string(c.expect));
    }
}

// Holds just the kind, not the message, so rewording an error leaves these rows valid.
struct FailCase {
    Words words;
    ParseErrorKind kind;
};

// Short names keep the rows below readable. MissingCommand has none because no row expects it; it
// is checked through from_matches on a fixture tree instead.
constexpr auto kUnrecognized = ParseErrorKind::UnrecognizedCommand;
constexpr auto kUnexpected = ParseErrorKind::UnexpectedArgument;
constexpr auto kBadValue = ParseErrorKind::BadValue;
constexpr auto kMissing = ParseErrorKind::MissingArgument;
constexpr auto kHelp = ParseErrorKind::HelpRequested;
constexpr auto kHelpOnEmpty = ParseErrorKind::HelpOnEmpty;

// The numeric rows sit just past the limits: 18446744073709551616 is 2^64, one above the largest
// 64-bit value, and 4294967296 is 2^32, one above the largest gen. An empty number is a bad value,
// not a missing one. Help wins over other failures, so `send --help` asks for help although the
// target is absent. Names are case-sensitive, and the alias `deliver` isn't known inside `live`.
// The last row pairs with the `amend-signoff` rows above: `--all` is a value after a first message
// word, but an undeclared option before it.
const FailCase kFailures[] = {
    // Root and help.
    {{"zel"}, kHelpOnEmpty},
    {{"zel", "live"}, kHelpOnEmpty},  // help when empty wins over the missing sub-command
    {{"zel", "foobar"}, kUnrecognized},
    {{"zel", "Setup"}, kUnrecognized},
    {{"zel", "live", "foobar"}, kUnrecognized},
    {{"zel", "live", "deliver"}, kUnrecognized},
    {{"zel", "--version"}, kUnexpected},
    {{"zel", "help"}, kHelp},
    {{"zel", "--help"}, kHelp},
    {{"zel", "-h"}, kHelp},
    {{"zel", "send", "--help"}, kHelp},
    {{"zel", "live", "help"}, kHelp},
    {{"zel", "live", "-h"}, kHelp},
    {{"zel", "live", "start", "--help"}, kHelp},
    // Integer ranges and syntax.
    {{"zel", "poll", "myid", "--timeout", "abc"}, kBadValue},
    {{"zel", "poll", "myid", "--timeout", "18446744073709551616"}, kBadValue},
    {{"zel", "poll", "myid", "--timeout", "1.5"}, kBadValue},
    {{"zel", "poll", "myid", "--timeout", ""}, kBadValue},
    {{"zel", "poll", "myid", "--pulse-interval", "abc"}, kBadValue},
    {{"zel", "poll", "myid", "--pulse-interval", "18446744073709551616"}, kBadValue},
    {{"zel", "_psyche-wrapper", "me", "600", "4294967296", "sess"}, kBadValue},
    {{"zel", "_psyche-wrapper", "me", "ten", "1", "sess"}, kBadValue},
    {{"zel", "live", "pulse-wait", "abc"}, kBadValue},
    {{"zel", "live", "pulse-wait", "1.5"}, kBadValue},
    {{"zel", "live", "pulse-wait", "18446744073709551616"}, kBadValue},
    {{"zel", "live", "start", "waffle", "--period", "abc"}, kBadValue},
    // Missing required positionals.
    {{"zel", "setup"}, kMissing},
    {{"zel", "send"}, kMissing},
    {{"zel", "deliver"}, kMissing},
    {{"zel", "ring"}, kMissing},
    {{"zel", "ask"}, kMissing},
    {{"zel", "signoff"}, kMissing},
    {{"zel", "stash"}, kMissing},
    {{"zel", "reply"}, kMissing},
    {{"zel", "_psyche-wrapper", "me", "600", "1"}, kMissing},
    {{"zel", "_spine-wrapper", "s"}, kMissing},
    {{"zel", "_touch-wrapper", "s"}, kMissing},
    {{"zel", "_echo-commune", "uuid", "me"}, kMissing},
    {{"zel", "live", "start"}, kMissing},
    {{"zel", "live", "pulse-wait"}, kMissing},
    {{"zel", "live", "timed-pulse", "myid"}, kMissing},
    {{"zel", "live", "boot-spine"}, kMissing},
    // Undeclared options and words beyond the positionals.
    {{"zel", "ring", "bob", "--deferred"}, kUnexpected},
    {{"zel", "send", "a", "b", "c"}, kUnexpected},
    {{"zel", "whoami", "extra"}, kUnexpected},
    {{"zel", "gsd-setup", "x"}, kUnexpected},
    {{"zel", "session-resume", "x"}, kUnexpected},
    {{"zel", "plugin-session-start", "x"}, kUnexpected},
    {{"zel", "env-setup", "x"}, kUnexpected},
    {{"zel", "hook-subagent-start", "x"}, kUnexpected},
    {{"zel", "hook-subagent-stop", "x"}, kUnexpected},
    {{"zel", "hook-check", "x"}, kUnexpected},
    {{"zel", "hook-idle", "x"}, kUnexpected},
    {{"zel", "hook-prompt", "x"}, kUnexpected},
    {{"zel", "_psyche-wrapper", "me", "600", "1", "sess", "extra"}, kUnexpected},
    {{"zel", "list", "--online", "extra"}, kUnexpected},
    {{"zel", "poll", "myid", "-m", "x"}, kUnexpected},  // the short letter belongs to live signoff only
    {{"zel", "live", "list", "--all"}, kUnexpected},
    {{"zel", "live", "commune", "--period", "5"}, kUnexpected},
    {{"zel", "live", "boot-spine", "a", "b"}, kUnexpected},
    {{"zel", "live", "amend-signoff", "doyle", "--all"}, kUnexpected},  // the list has not begun yet
};

void refuses_bad_command_lines_with_their_kind() {
    for (const FailCase& c : kFailures) {
        const std::string got = outcome(c.words);
        // Uses the same "error " prefix as outcome, so both sides can be compared as text. If a
        // line parses by mistake, its record appears in the report in place of a kind.
        const std::string want = "error " + std::string(cli::kind_name(c.kind));
        if (got != want) runner::fail("words " + join(c.words) + "\n  got:  " + got + "\n  want: " + want);
    }
}

// Calls the two forwarding overloads with the same words and expects the same record. A second
// part then uses enough words to leave the stack buffer behind.
void parses_every_word_list_overload_alike() {
    const std::vector<std::string> owned = {"zel", "send", "bob", "--deferred"};
    const auto from_strings = Cli::parse_arguments(std::span<const std::string>(owned));
    const auto from_list = Cli::parse_arguments({"zel", "send", "bob", "--deferred"});
    const std::string want = R"(Send { target: "bob", from: None, reply_to: None, deferred: true })";
    // The comparisons below dereference both results without testing them again, so they rely on a
    // failed check not returning.
    runner::check(from_strings.has_value() && from_strings->command.has_value(), "strings parse");
    runner::check(from_list.has_value() && from_list->command.has_value(), "initializer list parses");
    if (cli::debug_text(*from_strings->command) != want) runner::fail_not_equal(cli::debug_text(*from_strings->command), want);
    if (cli::debug_text(*from_list->command) != want) runner::fail_not_equal(cli::debug_text(*from_list->command), want);

    // More words than fit the stack buffer of views.
    std::vector<std::string> many = {"zel", "live", "amend-signoff", "me"};
    // Four leading words plus 100 make 104, above the 64 that parse_arguments keeps in its array,
    // so the views go through the vector there.
    for (int i = 0; i < 100; ++i) many.push_back("w" + std::to_string(i));
    const auto long_result = Cli::parse_arguments(std::span<const std::string>(many));
    runner::check(long_result.has_value() && long_result->command.has_value(), "a long word list parses");
    // The pointers from get_if point into long_result, which therefore has to stay alive until the
    // last check below.
    const auto* live = std::get_if<Commands::Live>(&long_result->command->value);
    runner::check(live != nullptr, "the long list yields Live");
    const auto* amend = std::get_if<LiveCommands::AmendSignoff>(&live->command.value);
    runner::check(amend != nullptr, "the long list yields AmendSignoff");
    // The size shows that no word was lost or added, and the two ends show that the order wasn't
    // reversed or shifted.
    runner::check(amend->message.size() == 100 && amend->message.front() == "w0" && amend->message.back() == "w99",
                  "all 100 words kept in order");
}

// Tests both directions: the names of the declared tree must be accepted, which catches a command
// added to the tree but not to has_command, and a list of near misses must be refused.
void has_command_knows_exactly_the_28_names() {
    const args::Command root = Cli::build_command();
    runner::check(root.subcommands.size() == 28, "28 top-level declarations");
    for (const args::Command& command : root.subcommands) {
        if (!Commands::has_command(command.name)) runner::fail("has_command rejects " + std::string(command.name));
    }
    // The near misses are the two aliases, the built-in help, a wrong case, an empty name, a
    // trailing space, a name from inside the live group and the program name.
    for (std::string_view name : {"deliver", "ask", "help", "Setup", "", "live ", "start", "zel"}) {
        if (Commands::has_command(name)) runner::fail("has_command accepts " + cli::debug_text(name));
    }
}

void builds_the_declared_tree() {
    const args::Command root = Cli::build_command();
    // An empty text means that no problem was found. This comes first, because a tree with a
    // faulty declaration would make the checks below hard to interpret.
    const std::string_view problem = args::declaration_problem(root);
    if (!problem.empty()) runner::fail("the tree cannot be matched: " + std::string(problem));
    // The root shows help when empty and doesn't require a sub-command, which is why a bare `zel`
    // ends in HelpOnEmpty rather than MissingCommand.
    runner::check(root.name == "zel" && root.group == "Cli" && root.help_when_empty && !root.subcommand_required,
                  "root settings");
    runner::check(root.about == "Carrier zel messaging for Claude Code", "root about text");
    runner::check(root.args.empty(), "the root has no arguments");
    // Index 16 is the place of Live among the alternatives of Commands, counted from zero.
    // Inserting a command before it shifts this index, and those of send and ring below if it goes
    // in ahead of them.
    const args::Command& live = root.subcommands[16];
    runner::check(live.name == "live" && live.group == "Live" && live.subcommand_required && live.help_when_empty,
                  "live settings");
    runner::check(live.subcommands.size() == 14, "14 live sub-commands");
    // Compares addresses, not contents: a second call must hand out the same array of
    // sub-commands, so building a tree doesn't copy them.
    const args::Command redeclared = LiveCommands::declare_commands(args::Command{.name = "live"});
    runner::check(redeclared.subcommands.data() == live.subcommands.data(), "live sub-commands are declared once");
    std::size_t hidden = 0;
    // Hiding a command affects just this count here; the hidden ones parse like the others. Hiding
    // or showing one means changing the expected twelve.
    for (const args::Command& command : root.subcommands) hidden += command.hidden ? 1U : 0U;
    runner::check(hidden == 12, "twelve hidden top-level commands");
    runner::check(root.subcommands[2].hidden_alias == "deliver" && root.subcommands[3].hidden_alias == "ask",
                  "send and ring carry their aliases");
}

// A tree of our own, to hand the conversions match results that the real tree never yields.
constexpr args::Command kBogusLevel[] = {{.name = "bogus"}};
// The id matches no field of Send, and the argument is optional. So `zel send` gets through
// matching, and the conversion is the first to notice that the target is absent.
constexpr args::Arg kSendWithoutArgs[] = {args::optional_positional("unrelated")};
constexpr args::Command kShortSend[] = {{.name = "send", .args = kSendWithoutArgs}};
// Declares the first field of Poll and nothing else, so the conversion gets past id and has to
// stop at mode.
constexpr args::Arg kPollIdOnly[] = {args::positional("id")};
constexpr args::Command kShortPoll[] = {{.name = "poll", .args = kPollIdOnly}};
constexpr args::Command kBarePulseWait[] = {{.name = "pulse-wait"}};
// Two levels deep, so that the failure arises in LiveCommands and has to travel up through
// Commands and Cli.
constexpr args::Command kLiveWithBarePulseWait[] = {{.name = "live", .subcommands = kBarePulseWait}};

// Makes the match result that the conversion tests start from. A refusal here means that the
// fixture tree is wrong, not the conversion under test, so the report says so and includes the
// matcher's message.
args::Matches match_or_fail(const args::Command& root, const Words& words) {
    auto matched = args::match(root, std::span<const std::string_view>(words));
    if (!matched) runner::fail("the fixture tree refuses " + join(words) + ": " + matched.error().message);
    // value() gives an lvalue, so without the move the return would need a copy of the match
    // result.
    return std::move(matched.value());
}

// Compares the whole message, not just the kind. The errors come straight from from_matches, so
// they carry no usage text; parse_arguments is what appends that.
void expect_error(const cli::ParseError& error, ParseErrorKind kind, std::string_view message) {
    if (error.kind != kind || error.message != message) {
        runner::fail_not_equal(cli::debug_text(error), cli::debug_text(cli::ParseError{kind, std::string(message)}));
    }
}

template <class T>
const cli::ParseError& error_of(const cli::Result<T>& result) {
    // The returned reference points into the result passed in. Callers pass a temporary, which
    // lives until the end of the full expression, so the reference may be used inside that call
    // but not stored for later.
    if (result) runner::fail("expected a failure, got a value");
    return result.error();
}

// Feeds the same match results to the three conversions. Cli treats an unknown or absent
// sub-command as an empty command and succeeds, while Commands and LiveCommands report an error
// for both.
void from_matches_reports_unknown_and_missing_commands() {
    const Words bogus = {"zel", "bogus"};
    const args::Command bogus_root{.name = "zel", .subcommands = kBogusLevel};

    // A new match result is made for each conversion, because from_matches takes the sub-command
    // out of the one it is given. A second call on the same object would find none and report
    // MissingCommand instead.
    auto for_cli = match_or_fail(bogus_root, bogus);
    const auto cli_result = Cli::from_matches(for_cli);
    runner::check(cli_result.has_value() && !cli_result->command.has_value(), "an unknown name leaves command empty");

    auto for_commands = match_or_fail(bogus_root, bogus);
    expect_error(error_of(Commands::from_matches(for_commands)), kUnrecognized,
                 "the subcommand 'bogus' wasn't recognized");
    auto for_live = match_or_fail(bogus_root, bogus);
    expect_error(error_of(LiveCommands::from_matches(for_live)), kUnrecognized,
                 "the subcommand 'bogus' wasn't recognized");

    const Words bare = {"zel"};
    // Leaves help_when_empty and subcommand_required at their defaults, so `zel` alone passes the
    // matcher and the conversion has to deal with the absent sub-command.
    const args::Command empty_root{.name = "zel", .subcommands = kBogusLevel};
    auto none_for_cli = match_or_fail(empty_root, bare);
    const auto empty_cli = Cli::from_matches(none_for_cli);
    runner::check(empty_cli.has_value() && !empty_cli->command.has_value(), "no sub-command leaves command empty");
    auto none_for_commands = match_or_fail(empty_root, bare);
    expect_error(error_of(Commands::from_matches(none_for_commands)), ParseErrorKind::MissingCommand,
                 "a subcommand is required but one was not provided");
    auto none_for_live = match_or_fail(empty_root, bare);
    expect_error(error_of(LiveCommands::from_matches(none_for_live)), ParseErrorKind::MissingCommand,
                 "a subcommand is required but one was not provided");
}

// Uses trees that declare fewer arguments than the records have fields. Matching succeeds, and the
// conversion must name the first field it can't fill.
void from_matches_reports_the_first_missing_field() {
    const Words send = {"zel", "send"};
    const args::Command send_root{.name = "zel", .subcommands = kShortSend};
    auto send_matches = match_or_fail(send_root, send);
    // This goes through Cli, which lets the error pass. An empty command is its answer to an
    // unknown name, not to a known command with a field missing.
    expect_error(error_of(Cli::from_matches(send_matches)), kMissing,
                 "the following required argument was not provided: target");

    // `id` is there, so the failure names `mode`, the next field, and nothing after it.
    const Words poll = {"zel", "poll", "myid"};
    const args::Command poll_root{.name = "zel", .subcommands = kShortPoll};
    auto poll_matches = match_or_fail(poll_root, poll);
    expect_error(error_of(Commands::from_matches(poll_matches)), kMissing,
                 "the following required argument was not provided: mode");

    // A failure inside the live group comes back unchanged.
    const Words pulse = {"zel", "live", "pulse-wait"};
    const args::Command live_root{.name = "zel", .subcommands = kLiveWithBarePulseWait};
    auto pulse_matches = match_or_fail(live_root, pulse);
    // The error starts in LiveCommands and passes through Commands and Cli. The exact comparison
    // shows that neither adds a prefix or changes the kind.
    expect_error(error_of(Cli::from_matches(pulse_matches)), kMissing,
                 "the following required argument was not provided: seconds");
}

// Every case of both tables, parsed on many threads at once, must give what one thread gives.
void parses_alike_on_many_threads() {
    // Holds pointers into the two constant tables, so nothing is copied and the pointers stay
    // valid for all threads.
    std::vector<const Words*> all;
    for (const ParseCase& c : kParses) all.push_back(&c.words);
    for (const FailCase& c : kFailures) all.push_back(&c.words);
    std::vector<std::string> expected;
    // The reference results are computed before a thread starts. From then on both vectors are
    // only read, so the threads need no lock.
    for (const Words* words : all) expected.push_back(outcome(*words));

    constexpr std::size_t kThreads = 8;
    constexpr int kRounds = 20;
    // One slot per thread: a worker writes to its own element alone, and the main thread reads
    // them after joining, so no lock is needed here either.
    std::array<std::string, kThreads> mismatch{};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop changes it while earlier threads are
        // running. The rest is captured by reference and outlives the threads, as they are joined
        // in this function.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < all.size(); ++i) {
                    // Each thread walks the cases from a different start.
                    const std::size_t at = (i + t * 7) % all.size();
                    std::string got = outcome(*all[at]);
                    // Keeps the first mismatch of a thread and ignores later ones, so the report
                    // shows where that thread first went wrong.
                    if (got != expected[at] && mismatch[t].empty()) mismatch[t] = join(*all[at]) + ": " + got;
                }
            }
        });
    }
    // Joins every thread before the first report. Leaving the function with a thread still
    // joinable would end the program through std::terminate.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& m : mismatch) {
        if (!m.empty()) runner::fail("a parse on another thread differed: " + m);
    }
}

}  // namespace

constexpr runner::TestDescriptor kTests[] = {
    runner::test("builds_the_declared_tree", builds_the_declared_tree),
    runner::test("from_matches_reports_the_first_missing_field", from_matches_reports_the_first_missing_field),
    runner::test("from_matches_reports_unknown_and_missing_commands", from_matches_reports_unknown_and_missing_commands),
    runner::test("has_command_knows_exactly_the_28_names", has_command_knows_exactly_the_28_names),
    runner::test("parses_alike_on_many_threads", parses_alike_on_many_threads),
    runner::test("parses_each_command_line_into_its_record", parses_each_command_line_into_its_record),
    runner::test("parses_every_word_list_overload_alike", parses_every_word_list_overload_alike),
    runner::test("refuses_bad_command_lines_with_their_kind", refuses_bad_command_lines_with_their_kind),
};
// The rows are kept in name order, so parses_each comes before parses_every. A row out of place or
// listed twice fails at compile time.
static_assert(runner::sorted_unique(kTests));

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
