// The parse test bodies against made-up parse results: where each one stops, and with what.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

using catalogue::at;
using catalogue::Body;
using catalogue::ParseFn;
using cli::Commands;
using cli::LiveCommands;
using Words = std::span<const std::string_view>;

// Wraps one hand-built command as a successful parse. The cases below call it from lambdas that
// capture nothing, since ParseFn is a plain function pointer and a lambda with captures would not
// convert to it. A case therefore writes its whole command inside the lambda.
cli::Result<cli::Cli> yields(Commands command) { return cli::Cli{std::move(command)}; }
// Nests the live command in Commands::Live first, so a body sees the same two levels that a live
// command line gives it. LiveCommands::Stop passed here is a different command from a top-level
// Commands::Stop.
cli::Result<cli::Cli> yields_live(LiveCommands command) {
    return yields(Commands{Commands::Live{std::move(command)}});
}

// Shared by parse_error and by the expected messages, which render it with cli::debug_text.
// Changing the kind or text here changes both sides together.
const cli::ParseError kError{cli::ParseErrorKind::UnrecognizedCommand, "unrecognized subcommand 'x'"};
// This and the next two ignore the words they are given, so a body's outcome depends on its checks
// alone.
cli::Result<cli::Cli> parse_error(Words) { return kError; }
// The parse succeeds but the result holds no command, which the bodies report separately from a
// parse error.
cli::Result<cli::Cli> no_command(Words) { return cli::Cli{}; }
// A valid command without fields, for cases where the body expects some other command.
cli::Result<cli::Cli> whoami(Words) { return yields(Commands{Commands::Whoami{}}); }

// Runs `body`; the stop it made, if any.
std::optional<runner::TestFailure> stop_of(Body body, ParseFn parse) {
    // Only a TestFailure counts as a stop. Any other exception passes through and ends the calling
    // test.
    try {
        body(parse);
    } catch (const runner::TestFailure& failure) {
        // Returned by value, because the caught exception does not outlive this handler.
        return failure;
    }
    return std::nullopt;
}

// Gives file:line:column, so at(17, 13) becomes the catalogue's source path followed by :17:13.
std::string position(const runner::Location& where) {
    return std::string(where.file) + ":" + std::to_string(where.line) + ":" + std::to_string(where.column);
}

// A message rendered as a text, so line breaks show.
std::string quoted(const std::string& message) { return cli::debug_text(std::string_view(message)); }

// The message an equality check makes for two rendered values.
std::string not_equal(std::string_view left, std::string_view right) {
    // Takes the text from the runner's own equality failure, so the cases don't repeat its layout.
    // It relies on fail_not_equal leaving by TestFailure, as that is the one path to a return
    // value. The position in that failure is dropped; each case gives its own.
    try {
        runner::fail_not_equal(left, right);
    } catch (const runner::TestFailure& failure) {
        return failure.message;
    }
}

// One body, the made-up result to feed it, and the exact stop it must make. The name only labels
// failures and is not checked against the body, so the two must be kept in step by hand. The
// message is an owning string because many cases build it at run time.
struct StopCase {
    std::string_view name;
    Body body;
    ParseFn parse;
    runner::Location where;
    std::string message;
};

// Runs the cases in order and ends at the first one that differs, so later cases are not tried
// after a failure.
void expect_stops(std::span<const StopCase> cases) {
    for (const StopCase& c : cases) {
        // One line per side names the body, so a failure says which case it was.
        const auto describe = [&](const runner::Location& where, const std::string& message) {
            return std::string(c.name) + " at " + position(where) + ": " + quoted(message);
        };
        const auto stop = stop_of(c.body, c.parse);
        // A body that passes is reported here, before stop is dereferenced below; runner::fail
        // throws.
        if (!stop) runner::fail(std::string(c.name) + " passed; expected a stop at " + position(c.where));
        const std::string actual = describe(stop->where, stop->message);
        const std::string expected = describe(c.where, c.message);
        // Comparing the two described lines checks file, line, column and message at once, and a
        // failure shows both in full.
        if (actual != expected) runner::fail_not_equal(actual, expected);
    }
}

// Nothing is caught here: a body's own failure, with its position, becomes this test's failure.
// This loop includes reject_unknown_subcommand, which the next test leaves out.
void bodies_pass_against_the_grammar() {
    constexpr ParseFn kParse = cli::Cli::parse_arguments;
    for (const catalogue::Entry& entry : catalogue::kEntries) entry.body(kParse);
}

// No body may pass what it was never given: each stops at its first step, in the test's file.
void bodies_stop_on_a_parse_error_or_no_command() {
    // Each made-up result with the message that every body in the loop must give for it.
    const std::pair<ParseFn, std::string> results[] = {
        {parse_error, "parse failed: " + cli::debug_text(kError)},
        {no_command, "the parsed command line holds no command"}};
    for (const catalogue::Entry& entry : catalogue::kEntries) {
        // This body wants a parse error, so it would pass on the first result. It has its own test
        // below.
        if (entry.name == "reject_unknown_subcommand") continue;
        for (const auto& [parse, message] : results) {
            const auto stop = stop_of(entry.body, parse);
            if (!stop) runner::fail(std::string(entry.name) + " passed on a result it should reject");
            // Line and column differ from body to body, so just the message and file are compared
            // here. Exact positions for some bodies are pinned in
            // parse_and_command_steps_stop_at_their_positions.
            if (stop->message != message || stop->where.file != catalogue::kSourcePath)
                runner::fail(std::string(entry.name) + " stopped at " + position(stop->where) + " with " +
                             quoted(stop->message));
        }
    }
}

// Each result has the right command with a wrong field. In the first parse_setup case the id
// matches and the mode does not, so the stop is at 17. In the second both are wrong and the stop
// is at 16, which proves the id is checked first. Its id a"b also shows that a quote inside a
// value is escaped in the message.
void field_checks_stop_at_the_first_differing_field() {
    const StopCase cases[] = {
        {"parse_setup", catalogue::parse_setup,
         [](Words) { return yields(Commands{Commands::Setup{"testid", "other"}}); }, at(17, 13),
         not_equal("\"other\"", "\"listen\"")},
        {"parse_setup", catalogue::parse_setup,
         [](Words) { return yields(Commands{Commands::Setup{"a\"b", "other"}}); }, at(16, 13),
         not_equal("\"a\\\"b\"", "\"testid\"")},
        {"parse_send", catalogue::parse_send,
         [](Words) { return yields(Commands{Commands::Send{"target", std::nullopt, std::nullopt, false}}); },
         at(107, 13), not_equal("None", "Some(\"from\")")},
        {"parse_send", catalogue::parse_send,
         [](Words) { return yields(Commands{Commands::Send{"target", "from", "me", false}}); }, at(108, 13),
         not_equal("Some(\"me\")", "None")},
        {"parse_send_deferred", catalogue::parse_send_deferred,
         [](Words) { return yields(Commands{Commands::Send{"target", "from", std::nullopt, false}}); },
         at(151, 13), "assertion failed: deferred"},
        {"parse_poll_minimal", catalogue::parse_poll_minimal,
         [](Words) {
             // The one true flag is what trips the check. A boolean field fails with the text of
             // its condition, not with a left and right value.
             return yields(Commands{
                 Commands::Poll{"myid", "listen", false, true, false, 500, std::nullopt, std::nullopt}});
         },
         at(43, 13), "assertion failed: !live"},
        {"parse_poll_all_flags", catalogue::parse_poll_all_flags,
         [](Words) {
             // The stop comes from the number, 50 where 500 is expected.
             return yields(Commands{
                 Commands::Poll{"myid", "listen", true, true, true, 50, std::nullopt, std::nullopt}});
         },
         at(61, 13), not_equal("50", "500")},
        {"parse_live_start_period", catalogue::parse_live_start_period,
         [](Words) { return yields_live(LiveCommands{LiveCommands::Start{"waffle", 60u}}); }, at(352, 13),
         not_equal("Some(60)", "Some(600)")},
        {"parse_live_context_save", catalogue::parse_live_context_save,
         [](Words) { return yields_live(LiveCommands{LiveCommands::ContextSave{"selfid", {"summary"}}}); },
         at(451, 13), not_equal("[\"summary\"]", "[\"summary\", \"text\"]")},
        {"parse_live_amend_signoff", catalogue::parse_live_amend_signoff,
         [](Words) {
             // Lists are compared whole: one wrong word, dome for done, puts both complete lists
             // in the message.
             return yields_live(LiveCommands{LiveCommands::AmendSignoff{"doyle", {"extra", "work", "dome"}}});
         },
         at(419, 13), not_equal("[\"extra\", \"work\", \"dome\"]", "[\"extra\", \"work\", \"done\"]")},
        {"parse_live_pulse_wait", catalogue::parse_live_pulse_wait,
         [](Words) { return yields_live(LiveCommands{LiveCommands::PulseWait{12}}); }, at(430, 13),
         not_equal("12", "120")},
    };
    expect_stops(cases);
}

// Here the command itself is the wrong kind, so no field check is reached. The message holds the
// expected label and the full rendering of what came instead, including the Live wrapper when
// there is one.
void mismatches_show_the_whole_command() {
    const StopCase cases[] = {
        {"parse_live_start", catalogue::parse_live_start,
         [](Words) { return yields_live(LiveCommands{LiveCommands::Stop{std::nullopt, false}}); }, at(342, 18),
         "expected Live Start, got Live { command: Stop { id: None, all: false } }"},
        // A top-level Stop must not pass for the live one.
        {"parse_live_stop", catalogue::parse_live_stop,
         [](Words) { return yields(Commands{Commands::Stop{"myid", false}}); }, at(366, 18),
         "expected Live Stop, got Stop { id: Some(\"myid\"), all: false }"},
        {"parse_live_list", catalogue::parse_live_list, whoami, at(387, 18), "expected Live List, got Whoami"},
        {"parse_send_with_reply_to", catalogue::parse_send_with_reply_to,
         [](Words) { return yields(Commands{Commands::Ring{"target", std::nullopt}}); }, at(139, 18),
         "expected Send with --reply-to, got Ring { target: \"target\", from: None }"},
        {"parse_reply_deprecated", catalogue::parse_reply_deprecated, whoami, at(218, 18),
         "expected Reply (deprecated), got Whoami"},
    };
    expect_stops(cases);
}

// First and command steps at their own positions, pattern tests included.
void parse_and_command_steps_stop_at_their_positions() {
    // Parsing is checked before the command is looked at. In parse_setup a parse error stops at
    // 13:50, and a missing command one line later at 14:23.
    const std::string parse_message = "parse failed: " + cli::debug_text(kError);
    const std::string no_command_message = "the parsed command line holds no command";
    // For parse_list a missing command stops at 225:34, while a command that fails the pattern
    // stops on the same line at column 5, as the next test shows. The column is what tells the two
    // apart.
    const StopCase cases[] = {
        {"parse_setup", catalogue::parse_setup, parse_error, at(13, 50), parse_message},
        {"parse_setup", catalogue::parse_setup, no_command, at(14, 23), no_command_message},
        {"parse_live_start_period", catalogue::parse_live_start_period, parse_error, at(348, 77), parse_message},
        {"parse_live_amend_signoff", catalogue::parse_live_amend_signoff, no_command, at(416, 23),
         no_command_message},
        {"parse_list", catalogue::parse_list, parse_error, at(224, 39), parse_message},
        {"parse_list", catalogue::parse_list, no_command, at(225, 34), no_command_message},
        {"parse_session_resume", catalogue::parse_session_resume, no_command, at(329, 34), no_command_message},
    };
    expect_stops(cases);
}

// Unlike the mismatch cases above, these messages leave out the command that was found.
void pattern_checks_name_only_the_expected_pattern() {
    const std::string list = "expected List { online: false }";
    // The three parse_list cases are a different command, the right command with online set to
    // true, and the live List. All must give the same text and position.
    const StopCase cases[] = {
        {"parse_list", catalogue::parse_list, whoami, at(225, 5), list},
        {"parse_list", catalogue::parse_list,
         [](Words) { return yields(Commands{Commands::List{true}}); }, at(225, 5), list},
        {"parse_list", catalogue::parse_list,
         [](Words) { return yields_live(LiveCommands{LiveCommands::List{}}); }, at(225, 5), list},
        {"parse_gsd_setup", catalogue::parse_gsd_setup, whoami, at(277, 5), "expected GsdSetup"},
        {"parse_session_resume", catalogue::parse_session_resume,
         [](Words) { return yields(Commands{Commands::GsdSetup{}}); }, at(329, 5), "expected SessionResume"},
    };
    expect_stops(cases);
}

// Any successful parse counts as accepted, even one that holds no command, so both results must
// give the same failure.
void reject_unknown_subcommand_fails_only_when_accepted() {
    const std::string message = "unknown subcommand 'foobar' should fail to parse";
    const StopCase cases[] = {
        {"reject_unknown_subcommand", catalogue::reject_unknown_subcommand, whoami, at(508, 5), message},
        {"reject_unknown_subcommand", catalogue::reject_unknown_subcommand, no_command, at(508, 5), message},
    };
    expect_stops(cases);
    // The opposite direction: a parse error is what this body wants, so it must return without a
    // stop.
    if (const auto stop = stop_of(catalogue::reject_unknown_subcommand, parse_error))
        runner::fail("stopped on a parse error: " + stop->message);
}

// Fields a test does not list are not examined, and the right record passes.
void unlisted_fields_are_not_examined() {
    const std::pair<Body, ParseFn> cases[] = {
        {catalogue::parse_poll_session_id,
         [](Words) {
             // The mode, flags and numbers are set to values unlike those in the other poll cases.
             // If this body began to check one of them against another value, it would stop here.
             return yields(Commands{Commands::Poll{"myid", "wait", true, true, true, 0, "abc-123-uuid", 9u}});
         }},
        {catalogue::parse_live_start,
         [](Words) { return yields_live(LiveCommands{LiveCommands::Start{"waffle", std::nullopt}}); }},
    };
    for (const auto& [body, parse] : cases)
        if (const auto stop = stop_of(body, parse))
            runner::fail("stopped at " + position(stop->where) + ": " + stop->message);
}

// Keep the entries in name order without duplicates, or the assertion below fails the build.
constexpr runner::TestDescriptor kTests[] = {
    runner::test("bodies_pass_against_the_grammar", bodies_pass_against_the_grammar),
    runner::test("bodies_stop_on_a_parse_error_or_no_command", bodies_stop_on_a_parse_error_or_no_command),
    runner::test("field_checks_stop_at_the_first_differing_field", field_checks_stop_at_the_first_differing_field),
    runner::test("mismatches_show_the_whole_command", mismatches_show_the_whole_command),
    runner::test("parse_and_command_steps_stop_at_their_positions", parse_and_command_steps_stop_at_their_positions),
    runner::test("pattern_checks_name_only_the_expected_pattern", pattern_checks_name_only_the_expected_pattern),
    runner::test("reject_unknown_subcommand_fails_only_when_accepted",
                 reject_unknown_subcommand_fails_only_when_accepted),
    runner::test("unlisted_fields_are_not_examined", unlisted_fields_are_not_examined),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace

// Reaching the end of main gives status 0, so the status of a failed run has to come from
// test_main itself.
int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
