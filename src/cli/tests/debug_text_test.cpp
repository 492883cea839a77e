// The debug notation of records and field values, and the escaping of text.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/records.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

using cli::Commands;
using cli::LiveCommands;

// Checks the one-line debug notation from single characters up to whole records and errors. A
// table drives the escaping rules, and the later tests build on them: scalars, optionals and lists
// first, then records that nest those, then parse errors. Expected texts are written out in full,
// so a change in spacing, field order or quoting shows up as a mismatch.
void expect(const std::string& got, std::string_view want) {
    runner::check_equal(got, want);
}

// Both members are views rather than C strings, so a row can hold a NUL byte in the middle of its
// text.
struct EscapeCase {
    std::string_view text;
    std::string_view expect;  // the rendering, quotes included
};

using namespace std::string_view_literals;

const EscapeCase kEscapes[] = {
    {"", R"("")"},
    {"plain text, with space and 'apostrophes'", R"("plain text, with space and 'apostrophes'")"},
    {"say \"hi\"", R"("say \"hi\"")"},
    {"back\\slash", R"("back\\slash")"},
    {"tab\there", R"("tab\there")"},
    {"cr\rlf\n", R"("cr\rlf\n")"},
    {"nul\0end"sv, R"("nul\0end")"},
    {"\x01", R"("\u{1}")"},
    {"esc\x1b[0m", R"("esc\u{1b}[0m")"},
    {"del\x7f", R"("del\u{7f}")"},
    {"~ !", R"("~ !")"},
    {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                    // U+00E9 is printable
    {"e\xCC\x81", R"("e\u{301}")"},                        // combining acute accent
    {"\xE0\xA6\xBE", R"("\u{9be}")"},                      // Grapheme_Extend although a spacing mark
    {"no\xC2\xA0" "break", R"("no\u{a0}break")"},          // U+00A0 is Zs
    {"soft\xC2\xADhyphen", R"("soft\u{ad}hyphen")"},       // Cf
    {"zero\xE2\x80\x8Bwidth", R"("zero\u{200b}width")"},   // Cf
    {"line\xE2\x80\xA8sep", R"("line\u{2028}sep")"},       // Zl
    {"para\xE2\x80\xA9sep", R"("para\u{2029}sep")"},       // Zp
    {"\xEF\xBB\xBF", R"("\u{feff}")"},                     // byte order mark, Cf
    {"\xEE\x80\x80", R"("\u{e000}")"},                     // private use, Co
    {"\xCD\xB8", R"("\u{378}")"},                          // unassigned, Cn
    {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},               // unassigned at the very end
    {"\xF3\xA0\x80\x81", R"("\u{e0001}")"},                // language tag, Cf
    {"\xE4\xB8\x80", "\"\xE4\xB8\x80\""},                  // U+4E00, assigned by a First/Last range
    {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},          // emoji, printable
    {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                  // U+FFFD itself is printable
    // Ill-formed UTF-8: one U+FFFD for each maximal ill-formed part, the rest kept.
    {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
    {"\xC3", "\"\xEF\xBF\xBD\""},
    {"\xE2\x82", "\"\xEF\xBF\xBD\""},
    {"\xE2\x82" "A", "\"\xEF\xBF\xBD" "A\""},
    {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},          // overlong
    {"\xE0\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
    {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
    {"\x80\n", "\"\xEF\xBF\xBD\\n\""},
};

void escapes_text_by_the_table() {
    for (const EscapeCase& c : kEscapes) {
        const std::string got = cli::debug_text(c.text);
        if (got != c.expect) {
            std::string bytes;
            // The input is reported as byte numbers because many rows are invisible or ill-formed
            // as text. Without the cast, a platform with signed char would print FF as -1 instead
            // of 255.
            for (char b : c.text) bytes += std::to_string(static_cast<unsigned char>(b)) + " ";
            runner::fail("text bytes " + bytes + "\n  got:  " + got + "\n  want: " + std::string(c.expect));
        }
    }
    // append_escaped adds to what is there and writes no quotes.
    std::string out = "x=";
    cli::append_escaped(out, "a\"b");
    expect(out, R"(x=a\"b)");
    // Goes through the pointer overload. Without it, the built-in conversion from pointer to bool
    // would beat the one to string_view, and the text would come out as "true".
    expect(cli::debug_text(static_cast<const char*>("lit\n")), R"("lit\n")");
}

void renders_scalars_optionals_and_lists() {
    // The largest 64-bit value would come out as -1 if it passed through a signed type on the way.
    expect(cli::debug_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    expect(cli::debug_text(std::uint64_t{0}), "0");
    expect(cli::debug_text(std::uint64_t{500}), "500");
    expect(cli::debug_text(std::numeric_limits<std::uint32_t>::max()), "4294967295");
    expect(cli::debug_text(true), "true");
    expect(cli::debug_text(false), "false");
    expect(cli::debug_text(std::optional<std::string>{}), "None");
    expect(cli::debug_text(std::optional<std::string>{"a\tb"}), R"(Some("a\tb"))");
    // An empty text inside an optional must stay distinct from an absent one: Some("") against
    // None.
    expect(cli::debug_text(std::optional<std::string>{""}), R"(Some(""))");
    expect(cli::debug_text(std::optional<std::uint64_t>{}), "None");
    expect(cli::debug_text(std::optional<std::uint64_t>{600}), "Some(600)");
    const std::vector<std::string> none;
    const std::vector<std::string> words = {"one", "", "x\"y"};
    expect(cli::debug_text(std::span<const std::string>(none)), "[]");
    // The empty middle word still shows as a pair of quotes, so the number of elements can be read
    // from the output.
    expect(cli::debug_text(std::span<const std::string>(words)), R"(["one", "", "x\"y"])");
    const std::vector<std::string_view> views = {"a", "b\n"};
    expect(cli::debug_text(std::span<const std::string_view>(views)), R"(["a", "b\n"])");
}

// A record without fields renders as its bare name; one with fields adds them in braces. List
// exists in both groups and shows the two forms: the top-level one has a field, the live one has
// none.
void renders_records_with_their_fields_in_order() {
    expect(cli::debug_text(Commands{Commands::Whoami{}}), "Whoami");
    expect(cli::debug_text(Commands{Commands::List{}}), "List { online: false }");
    expect(cli::debug_text(LiveCommands{LiveCommands::List{}}), "List");
    // The records are filled by position, so these rows depend on the field order in the struct.
    // Here nullopt is from, "r" is reply_to and true is deferred.
    expect(cli::debug_text(Commands{Commands::Send{"t\"x", std::nullopt, "r", true}}),
           R"(Send { target: "t\"x", from: None, reply_to: Some("r"), deferred: true })");
    expect(cli::debug_text(Commands{Commands::PsycheWrapper{"me", 18446744073709551615ULL, 4294967295U, ""}}),
           R"(PsycheWrapper { self_id: "me", period: 18446744073709551615, gen: 4294967295, session_name: "" })");
    expect(cli::debug_text(Commands{Commands::Live{LiveCommands{LiveCommands::Start{"waffle", 600}}}}),
           R"(Live { command: Start { id: "waffle", period: Some(600) } })");
    expect(cli::debug_text(Commands{Commands::Live{LiveCommands{LiveCommands::ListPsyches{}}}}),
           "Live { command: ListPsyches }");
    // The space inside "a b" shows that message words stay separate elements and aren't joined
    // into one text.
    expect(cli::debug_text(LiveCommands{LiveCommands::TimedPulse{"me", "10m", {"a b", "--all"}}}),
           R"(TimedPulse { self_id: "me", time_spec: "10m", message: ["a b", "--all"] })");
    expect(cli::debug_text(LiveCommands{LiveCommands::Signoff{"me", std::nullopt, "bye\n"}}),
           R"(Signoff { id: "me", has_psyche: None, message: Some("bye\n") })");
    expect(cli::debug_text(LiveCommands{LiveCommands::ContextSave{"s", {}}}),
           R"(ContextSave { self_id: "s", summary: [] })");
}

void renders_parse_errors() {
    // Line breaks in the message are escaped too, so an error with usage text attached still
    // renders on one line.
    expect(cli::debug_text(cli::ParseError{cli::ParseErrorKind::BadValue, "bad \"x\"\n\nUsage: zel"}),
           R"(ParseError { kind: BadValue, message: "bad \"x\"\n\nUsage: zel" })");
    // Lists the seven kinds by hand. A kind added to the enum isn't covered until it gets a row
    // here.
    const std::pair<cli::ParseErrorKind, std::string_view> kinds[] = {
        {cli::ParseErrorKind::UnrecognizedCommand, "UnrecognizedCommand"},
        {cli::ParseErrorKind::UnexpectedArgument, "UnexpectedArgument"},
        {cli::ParseErrorKind::BadValue, "BadValue"},
        {cli::ParseErrorKind::MissingArgument, "MissingArgument"},
        {cli::ParseErrorKind::MissingCommand, "MissingCommand"},
        {cli::ParseErrorKind::HelpRequested, "HelpRequested"},
        {cli::ParseErrorKind::HelpOnEmpty, "HelpOnEmpty"},
    };
    for (const auto& [kind, name] : kinds) expect(std::string(cli::kind_name(kind)), name);
}

}  // namespace

constexpr runner::TestDescriptor kTests[] = {
    runner::test("escapes_text_by_the_table", escapes_text_by_the_table),
    runner::test("renders_parse_errors", renders_parse_errors),
    runner::test("renders_records_with_their_fields_in_order", renders_records_with_their_fields_in_order),
    runner::test("renders_scalars_optionals_and_lists", renders_scalars_optionals_and_lists),
};
// Rows must stay in name order without duplicates, so a new test goes in at its sorted place; a
// wrong position stops the build.
static_assert(runner::sorted_unique(kTests));

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
