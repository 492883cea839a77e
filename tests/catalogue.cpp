/*
 * Runs fixed command lines through the parser function passed in and checks the typed record that
 * comes back, so the same cases fit any parser with that signature. An accepting case takes the
 * chosen command by value, narrows it to the expected variant, then compares fields; the first
 * mismatch stops it, so later checks may rely on earlier ones. The variant reference points into
 * the case's local command, which has to outlive the last check. The number pairs given to `at`
 * are the locations a failure reports; they are literals and do not follow this file's own layout.
 */
#include "catalogue.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace catalogue {
namespace {

using cli::Commands;
using cli::LiveCommands;
using runner::Location;
using Words = std::initializer_list<std::string_view>;

// Parses `words` and returns the chosen command: a parse error stops at `parse_at`, a command
// line without a command at `command_at`.
Commands parse_command(ParseFn parse, Words words, Location parse_at, Location command_at) {
    // The span only views the caller's initializer list, whose array lives until the end of the
    // statement that called parse_command. The words are valid during the parse, but the span must
    // not be kept after it.
    auto result = parse(std::span<const std::string_view>(words.begin(), words.size()));
    // The error may be read only on this branch, and the value() call below relies on fail not
    // returning.
    if (!result) runner::fail("parse failed: " + cli::debug_text(result.error()), parse_at);
    // The record's command is optional, so a successful parse does not by itself prove that one
    // was chosen. The two outcomes get separate messages and locations.
    std::optional<Commands>& command = result.value().command;
    if (!command) runner::fail("the parsed command line holds no command", command_at);
    // Moved out because `result` dies with this function; a reference into it would dangle in the
    // caller.
    return std::move(*command);
}

// The command as variant V, or a stop with `prefix` and the whole command's debug text.
template <class V>
const V& expect_command(const Commands& command, std::string_view prefix, Location where) {
    // get_if gives null for another alternative instead of throwing, which leaves the chance to
    // report the command that did arrive. The reference returned points into `command`, so callers
    // keep the parsed command in a named local and never pass a temporary.
    if (const V* found = std::get_if<V>(&command.value)) return *found;
    runner::fail(std::string(prefix) + cli::debug_text(command), where);
}

// The same for a `live` sub-command: the command must be Live holding variant V.
template <class V>
const V& expect_live(const Commands& command, std::string_view prefix, Location where) {
    // Two misses share one report: a command other than Live, and a Live that holds another
    // sub-command. If `live stop` arrived where Start is wanted, the outer test would pass, the
    // inner one would give null, and control would fall through to the failure below, which prints
    // the whole command.
    if (const auto* live = std::get_if<Commands::Live>(&command.value))
        if (const V* found = std::get_if<V>(&live->command.value)) return *found;
    runner::fail(std::string(prefix) + cli::debug_text(command), where);
}

// A whole-command pattern: on a mismatch the message names only the expected pattern.
void expect_pattern(bool matches, std::string_view pattern, Location where) {
    // The caller works out the match itself, so this helper also serves conditions that join a
    // variant test with a field test. For the pattern "GsdSetup" the message reads "expected
    // GsdSetup".
    if (!matches) runner::fail("expected " + std::string(pattern), where);
}

void check_text(const std::string& actual, std::string_view expected, Location where) {
    // Both sides are rendered from a string_view, so they go through the same formatting and a
    // difference in the message is a difference in the value.
    if (actual != expected)
        runner::fail_not_equal(cli::debug_text(std::string_view(actual)), cli::debug_text(expected), where);
}

// The type of `actual` picks between this overload and the integer one, which lets callers pass a
// bare literal or std::nullopt as the expected value.
void check_optional(const std::optional<std::string>& actual, std::optional<std::string_view> expected,
                    Location where) {
    // Two empty optionals are equal, one empty side is a mismatch, and two filled sides compare
    // their text. An option given as an empty string is therefore not equal to one left out.
    if (actual == expected) return;
    std::optional<std::string> rendered_expected;
    // The expected view is copied into an optional std::string so that both sides reach debug_text
    // with the same type; an absent value stays absent.
    if (expected) rendered_expected.emplace(*expected);
    runner::fail_not_equal(cli::debug_text(actual), cli::debug_text(rendered_expected), where);
}

// A missing number is not zero: nullopt against 0 fails, while 600 against the literal 600u passes
// because the literal is widened to 64 bits.
void check_optional(const std::optional<std::uint64_t>& actual, std::optional<std::uint64_t> expected,
                    Location where) {
    if (actual != expected) runner::fail_not_equal(cli::debug_text(actual), cli::debug_text(expected), where);
}

// For fields that hold a number whether or not the user gave one, such as the poll timeout; there
// is no absent state to compare.
void check_u64(std::uint64_t actual, std::uint64_t expected, Location where) {
    if (actual != expected) runner::fail_not_equal(cli::debug_text(actual), cli::debug_text(expected), where);
}

// Count and order both matter. Against the expected "extra", "work", "done", a list holding only
// "extra", "work" fails on 2 != 3 before a single element is compared.
void check_list(const std::vector<std::string>& actual, Words expected, Location where) {
    const std::span<const std::string_view> wanted(expected.begin(), expected.size());
    // The size test has to come first: this form of std::equal takes no end for the second range
    // and would read past `wanted` if `actual` were longer.
    const bool same = actual.size() == wanted.size() &&
                      std::equal(actual.begin(), actual.end(), wanted.begin(),
                                 [](const std::string& a, std::string_view b) { return a == b; });
    if (!same)
        runner::fail_not_equal(cli::debug_text(std::span<const std::string>(actual)), cli::debug_text(wanted),
                               where);
}

// Flags stop through `runner::check`, whose message is "assertion failed: " and the expression.

}  // namespace

// Only the id is given, so "listen" has to come from the parser's default for the mode.
void parse_setup(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "setup", "testid"}, at(13, 50), at(14, 23));
    const auto& setup = expect_command<Commands::Setup>(command, "expected Setup, got ", at(19, 18));
    check_text(setup.id, "testid", at(16, 13));
    check_text(setup.mode, "listen", at(17, 13));
}

// A second positional replaces that default: "wait" must arrive in place of "listen".
void parse_setup_with_mode(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "setup", "testid", "wait"}, at(25, 58), at(26, 23));
    const auto& setup = expect_command<Commands::Setup>(command, "expected Setup, got ", at(31, 18));
    check_text(setup.id, "testid", at(28, 13));
    check_text(setup.mode, "wait", at(29, 13));
}

// Pins down the defaults of poll: with the id alone, the mode is "listen", the timeout is 500 and
// the three flags are off. A change to one of these defaults has to be matched here.
void parse_poll_minimal(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "poll", "myid"}, at(37, 47), at(38, 23));
    const auto& poll = expect_command<Commands::Poll>(command, "expected Poll, got ", at(47, 18));
    check_text(poll.id, "myid", at(40, 13));
    check_text(poll.mode, "listen", at(41, 13));
    runner::check(!poll.setup, "!setup", at(42, 13));
    runner::check(!poll.live, "!live", at(43, 13));
    runner::check(!poll.psyche, "!psyche", at(44, 13));
    check_u64(poll.timeout, 500, at(45, 13));
}

// Here --live is a flag of poll and must not select the `live` command, which is a different
// variant. The mode is spelled out with its default value, and since no timeout is passed, 500
// still applies.
void parse_poll_all_flags(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "poll", "myid", "listen", "--setup", "--live", "--psyche"}, at(53, 90), at(54, 23));
    const auto& poll = expect_command<Commands::Poll>(command, "expected Poll, got ", at(63, 18));
    check_text(poll.id, "myid", at(56, 13));
    check_text(poll.mode, "listen", at(57, 13));
    runner::check(poll.setup, "setup", at(58, 13));
    runner::check(poll.live, "live", at(59, 13));
    runner::check(poll.psyche, "psyche", at(60, 13));
    check_u64(poll.timeout, 500, at(61, 13));
}

// An option with a value consumes the next word, so "abc-123-uuid" must land in session_id and not
// be taken as a positional after the id.
void parse_poll_session_id(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "poll", "myid", "--session-id", "abc-123-uuid"}, at(69, 79), at(70, 23));
    const auto& poll = expect_command<Commands::Poll>(command, "expected Poll, got ", at(75, 18));
    check_text(poll.id, "myid", at(72, 13));
    check_optional(poll.session_id, "abc-123-uuid", at(73, 13));
}

// Without the flag, fix must be off; the next case differs only by --fix and expects the opposite.
void parse_doctor(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "doctor"}, at(81, 41), at(82, 23));
    const auto& doctor = expect_command<Commands::Doctor>(command, "expected Doctor, got ", at(86, 18));
    runner::check(!doctor.fix, "!fix", at(84, 13));
}

void parse_doctor_fix(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "doctor", "--fix"}, at(92, 50), at(93, 23));
    const auto& doctor = expect_command<Commands::Doctor>(command, "expected Doctor, got ", at(97, 18));
    runner::check(doctor.fix, "fix", at(95, 13));
}

// The two positionals fill target first, then from. The target is a plain string, while from and
// reply_to are optionals, hence the two kinds of check.
void parse_send(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "send", "target", "from"}, at(103, 57), at(104, 23));
    const auto& send = expect_command<Commands::Send>(command, "expected Send, got ", at(111, 18));
    check_text(send.target, "target", at(106, 13));
    check_optional(send.from, "from", at(107, 13));
    check_optional(send.reply_to, std::nullopt, at(108, 13));
    runner::check(!send.deferred, "!deferred", at(109, 13));
}

// The second positional may be left out: the parse still succeeds and from is absent, not an empty
// string.
void parse_send_without_from(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "send", "target"}, at(117, 49), at(118, 23));
    const auto& send = expect_command<Commands::Send>(command, "expected Send, got ", at(125, 18));
    check_text(send.target, "target", at(120, 13));
    check_optional(send.from, std::nullopt, at(121, 13));
    check_optional(send.reply_to, std::nullopt, at(122, 13));
    runner::check(!send.deferred, "!deferred", at(123, 13));
}

// "myid" belongs to --reply-to. That from stays absent shows the option's value was not also
// counted as the second positional.
void parse_send_with_reply_to(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "send", "target", "--reply-to", "myid"}, at(131, 71), at(132, 23));
    // The prefix names the option, so a wrong variant can be told from the same failure in the
    // plain send cases.
    const auto& send =
        expect_command<Commands::Send>(command, "expected Send with --reply-to, got ", at(139, 18));
    check_text(send.target, "target", at(134, 13));
    check_optional(send.from, std::nullopt, at(135, 13));
    check_optional(send.reply_to, "myid", at(136, 13));
    runner::check(!send.deferred, "!deferred", at(137, 13));
}

// The flag comes after both positionals and must change nothing but deferred: the other three
// fields match those of parse_send.
void parse_send_deferred(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "send", "target", "from", "--deferred"}, at(145, 71), at(146, 23));
    const auto& send =
        expect_command<Commands::Send>(command, "expected Send with --deferred, got ", at(153, 18));
    check_text(send.target, "target", at(148, 13));
    check_optional(send.from, "from", at(149, 13));
    check_optional(send.reply_to, std::nullopt, at(150, 13));
    runner::check(send.deferred, "deferred", at(151, 13));
}

// The alias must give the same Send variant and field values as `send` with these words; no
// separate variant exists for it to land in here.
void parse_deliver_alias(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "deliver", "target", "from"}, at(160, 60), at(161, 23));
    const auto& send =
        expect_command<Commands::Send>(command, "expected Send (via deliver alias), got ", at(168, 18));
    check_text(send.target, "target", at(163, 13));
    check_optional(send.from, "from", at(164, 13));
    check_optional(send.reply_to, std::nullopt, at(165, 13));
    runner::check(!send.deferred, "!deferred", at(166, 13));
}

// Ring takes its positionals in the same order as Send, target and then from, but is a variant of
// its own.
void parse_ring(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "ring", "target", "from"}, at(174, 57), at(175, 23));
    const auto& ring = expect_command<Commands::Ring>(command, "expected Ring, got ", at(180, 18));
    check_text(ring.target, "target", at(177, 13));
    check_optional(ring.from, "from", at(178, 13));
}

// As with send, a lone target is enough and from is then absent.
void parse_ring_without_from(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "ring", "target"}, at(186, 49), at(187, 23));
    const auto& ring = expect_command<Commands::Ring>(command, "expected Ring, got ", at(192, 18));
    check_text(ring.target, "target", at(189, 13));
    check_optional(ring.from, std::nullopt, at(190, 13));
}

// `ask` stands to `ring` as `deliver` does to `send`: another word on the command line, the same
// variant in the record.
void parse_ask_alias(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "ask", "target", "from"}, at(199, 56), at(200, 23));
    const auto& ring =
        expect_command<Commands::Ring>(command, "expected Ring (via ask alias), got ", at(205, 18));
    check_text(ring.target, "target", at(202, 13));
    check_optional(ring.from, "from", at(203, 13));
}

// Deprecated or not, the command must still parse, and into its own Reply variant. The second
// positional is held as an optional, so it is compared as one.
void parse_reply_deprecated(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "reply", "sender", "myid"}, at(212, 58), at(213, 23));
    const auto& reply =
        expect_command<Commands::Reply>(command, "expected Reply (deprecated), got ", at(218, 18));
    check_text(reply.sender, "sender", at(215, 13));
    check_optional(reply.my_id, "myid", at(216, 13));
}

void parse_list(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "list"}, at(224, 39), at(225, 34));
    const auto* list = std::get_if<Commands::List>(&command.value);
    // The null test has to come before the read of online: when another variant was parsed, &&
    // stops there and the pointer is never followed.
    expect_pattern(list != nullptr && !list->online, "List { online: false }", at(225, 5));
}

// The id is an optional because --all can stand in for it; giving an id must leave all off.
void parse_stop_id(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "stop", "myid"}, at(230, 47), at(231, 23));
    const auto& stop = expect_command<Commands::Stop>(command, "expected Stop, got ", at(236, 18));
    check_optional(stop.id, "myid", at(233, 13));
    runner::check(!stop.all, "!all", at(234, 13));
}

// The reverse of the case above: --all is accepted with no id, and the id must then be absent.
void parse_stop_all(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "stop", "--all"}, at(242, 48), at(243, 23));
    const auto& stop = expect_command<Commands::Stop>(command, "expected Stop, got ", at(248, 18));
    check_optional(stop.id, std::nullopt, at(245, 13));
    runner::check(stop.all, "all", at(246, 13));
}

// The session id may be omitted, and its absence must reach the record as nullopt so that it can
// be told from an id that was given.
void parse_cleanup_session(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "cleanup-session"}, at(254, 50), at(255, 23));
    const auto& cleanup =
        expect_command<Commands::CleanupSession>(command, "expected CleanupSession, got ", at(259, 18));
    check_optional(cleanup.session_id, std::nullopt, at(257, 13));
}

// Same command with the positional present: "sess123" fills the optional.
void parse_cleanup_session_with_id(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "cleanup-session", "sess123"}, at(265, 61), at(266, 23));
    const auto& cleanup =
        expect_command<Commands::CleanupSession>(command, "expected CleanupSession, got ", at(270, 18));
    check_optional(cleanup.session_id, "sess123", at(268, 13));
}

void parse_gsd_setup(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "gsd-setup"}, at(276, 44), at(277, 34));
    // No field is checked for this command, so testing which alternative is held is enough, and no
    // reference is needed.
    expect_pattern(std::holds_alternative<Commands::GsdSetup>(command.value), "GsdSetup", at(277, 5));
}

// Reboot's id is an optional even when given, unlike the plain string id of setup, poll and stash.
void parse_reboot(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "reboot", "myid"}, at(282, 49), at(283, 23));
    const auto& reboot = expect_command<Commands::Reboot>(command, "expected Reboot, got ", at(287, 18));
    check_optional(reboot.id, "myid", at(285, 13));
}

// Without an id the parse must still succeed; leaving the word out is not an error for reboot.
void parse_reboot_without_id(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "reboot"}, at(293, 41), at(294, 23));
    const auto& reboot = expect_command<Commands::Reboot>(command, "expected Reboot, got ", at(298, 18));
    check_optional(reboot.id, std::nullopt, at(296, 13));
}

// The second positional is absent here, and has_psyche is then nullopt, not false: the field holds
// text and is no flag.
void parse_stash(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "stash", "myid"}, at(304, 48), at(305, 23));
    const auto& stash = expect_command<Commands::Stash>(command, "expected Stash, got ", at(310, 18));
    check_text(stash.id, "myid", at(307, 13));
    check_optional(stash.has_psyche, std::nullopt, at(308, 13));
}

// The word itself is kept: the literal "has_psyche" must come back as the field's text, not turned
// into a boolean.
void parse_stash_with_psyche(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "stash", "myid", "has_psyche"}, at(316, 62), at(317, 23));
    const auto& stash = expect_command<Commands::Stash>(command, "expected Stash, got ", at(322, 18));
    check_text(stash.id, "myid", at(319, 13));
    check_optional(stash.has_psyche, "has_psyche", at(320, 13));
}

void parse_session_resume(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "session-resume"}, at(328, 49), at(329, 34));
    // The hyphenated word maps to a variant that is checked by its presence alone, as in
    // parse_gsd_setup.
    expect_pattern(std::holds_alternative<Commands::SessionResume>(command.value), "SessionResume",
                   at(329, 5));
}

// The first of the nested cases: `live` selects the outer variant, `start` the inner one, and
// "waffle" is the inner command's id. With no --period the period is absent, so no default number
// is filled in by the parser.
void parse_live_start(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "start", "waffle"}, at(336, 58), at(337, 23));
    const auto& start = expect_live<LiveCommands::Start>(command, "expected Live Start, got ", at(342, 18));
    check_text(start.id, "waffle", at(339, 13));
    check_optional(start.period, std::nullopt, at(340, 13));
}

// The text "600" after --period must be converted to a number; the unsigned literal picks no
// overload itself, as the period field's type does that.
void parse_live_start_period(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "live", "start", "waffle", "--period", "600"}, at(348, 77), at(349, 23));
    const auto& start = expect_live<LiveCommands::Start>(command, "expected Live Start, got ", at(354, 18));
    check_text(start.id, "waffle", at(351, 13));
    check_optional(start.period, 600u, at(352, 13));
}

// This Stop is the one nested in Live, a separate type from the top-level Stop, though both take
// an id or --all.
void parse_live_stop(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "stop", "myid"}, at(360, 55), at(361, 23));
    const auto& stop = expect_live<LiveCommands::Stop>(command, "expected Live Stop, got ", at(366, 18));
    check_optional(stop.id, "myid", at(363, 13));
    runner::check(!stop.all, "!all", at(364, 13));
}

// As at the top level, --all makes the id unnecessary and leaves it absent.
void parse_live_stop_all(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "stop", "--all"}, at(372, 56), at(373, 23));
    const auto& stop = expect_live<LiveCommands::Stop>(command, "expected Live Stop, got ", at(378, 18));
    check_optional(stop.id, std::nullopt, at(375, 13));
    runner::check(stop.all, "all", at(376, 13));
}

void parse_live_list(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "live", "list"}, at(384, 47), at(385, 23));
    // The returned reference is dropped on purpose: the call is made for its check, and this
    // sub-command has no field to compare here.
    expect_live<LiveCommands::List>(command, "expected Live List, got ", at(387, 18));
}

// The id is optional for commune, so the given word is compared as a filled optional.
void parse_live_commune(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "commune", "selfid"}, at(393, 60), at(394, 23));
    const auto& commune =
        expect_live<LiveCommands::Commune>(command, "expected Live Commune, got ", at(398, 18));
    check_optional(commune.self_id, "selfid", at(396, 13));
}

// `commune` alone is complete and must not be treated as a line lacking an argument.
void parse_live_commune_no_id(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "live", "commune"}, at(404, 50), at(405, 23));
    const auto& commune =
        expect_live<LiveCommands::Commune>(command, "expected Live Commune, got ", at(409, 18));
    check_optional(commune.self_id, std::nullopt, at(407, 13));
}

// The first positional goes to self_id and the remaining words are gathered into message. "doyle"
// must not show up in the list, and the other three words stay separate elements in their order,
// not one joined string.
void parse_live_amend_signoff(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "live", "amend-signoff", "doyle", "extra", "work", "done"}, at(415, 90), at(416, 23));
    const auto& amend =
        expect_live<LiveCommands::AmendSignoff>(command, "expected Live AmendSignoff, got ", at(421, 18));
    check_text(amend.self_id, "doyle", at(418, 13));
    check_list(amend.message, {"extra", "work", "done"}, at(419, 13));
}

// The positional is converted as well: the word "120" must arrive as the integer 120.
void parse_live_pulse_wait(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "pulse-wait", "120"}, at(427, 60), at(428, 23));
    const auto& wait =
        expect_live<LiveCommands::PulseWait>(command, "expected Live PulseWait, got ", at(432, 18));
    check_u64(wait.seconds, 120, at(430, 13));
}

// The longer name must be matched as a whole word: `list-psyches` gives ListPsyches, not the List
// that `live list` gives.
void parse_live_list_psyches(ParseFn parse) {
    const Commands command = parse_command(parse, {"zel", "live", "list-psyches"}, at(438, 55), at(439, 23));
    expect_live<LiveCommands::ListPsyches>(command, "expected Live ListPsyches, got ", at(441, 18));
}

// Splits its words as amend-signoff does: the first is the id, and "summary" and "text" become a
// list of two.
void parse_live_context_save(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "live", "context-save", "selfid", "summary", "text"}, at(447, 84), at(448, 23));
    const auto& save =
        expect_live<LiveCommands::ContextSave>(command, "expected Live ContextSave, got ", at(453, 18));
    check_text(save.self_id, "selfid", at(450, 13));
    check_list(save.summary, {"summary", "text"}, at(451, 13));
}

// The id is stored as an optional here, whereas context-save holds its own as a plain string.
void parse_live_psyche_download(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "psyche-download", "selfid"}, at(459, 68), at(460, 23));
    const auto& download =
        expect_live<LiveCommands::PsycheDownload>(command, "expected Live PsycheDownload, got ", at(464, 18));
    check_optional(download.self_id, "selfid", at(462, 13));
}

// Another optional id; the case covers only the line on which it is given.
void parse_live_clear_psyche(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "clear-psyche", "selfid"}, at(470, 65), at(471, 23));
    const auto& clear =
        expect_live<LiveCommands::ClearPsyche>(command, "expected Live ClearPsyche, got ", at(475, 18));
    check_optional(clear.self_id, "selfid", at(473, 13));
}

// Revive has the same two fields as the live Start, a plain id and an optional period, and leaves
// the period absent when the option is missing.
void parse_live_revive(ParseFn parse) {
    const Commands command =
        parse_command(parse, {"zel", "live", "revive", "myid"}, at(481, 57), at(482, 23));
    const auto& revive =
        expect_live<LiveCommands::Revive>(command, "expected Live Revive, got ", at(487, 18));
    check_text(revive.id, "myid", at(484, 13));
    check_optional(revive.period, std::nullopt, at(485, 13));
}

// With the option, "300" is converted and stored; the id before it must be unaffected.
void parse_live_revive_period(ParseFn parse) {
    const Commands command = parse_command(
        parse, {"zel", "live", "revive", "myid", "--period", "300"}, at(493, 76), at(494, 23));
    const auto& revive =
        expect_live<LiveCommands::Revive>(command, "expected Live Revive, got ", at(499, 18));
    check_text(revive.id, "myid", at(496, 13));
    check_optional(revive.period, 300u, at(497, 13));
}

// The one case that wants a rejection. It calls the parser directly because parse_command would
// report the expected error as a failure.
void reject_unknown_subcommand(ParseFn parse) {
    const std::string_view words[] = {"zel", "foobar"};
    // The result tests true when a record was produced, which is the wrong outcome here. Which
    // kind of error came back is not examined, so any rejection passes.
    if (parse(std::span<const std::string_view>(words))) runner::fail("unknown subcommand 'foobar' should fail to parse", at(508, 5));
}

}  // namespace catalogue
