// Every reporter driven through fixed event scripts and compared byte for byte with
// tests/golden/report_*.txt. Build with CLI_PARSE_UPDATE_GOLDEN=ON to rewrite the files.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "golden.hpp"
#include "report/reporter.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"
#include "string_output.hpp"

namespace {

using runner::TestDescriptor;
using runner::TestResult;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Kind = TestResult::Kind;

// Colours as visible markers, so goldens show where each coloured word starts and ends.
class MarkerTerminal final : public runner::Terminal {
public:
    // The three named colours return from the switch, so the trailing marker appears just for a
    // value outside them. without_markers does not strip that marker, which means such a value
    // shows up as a difference in the colour test as well as in the goldens.
    runner::IoStatus set_foreground(runner::Output& out, runner::Colour colour) override {
        switch (colour) {
            case runner::Colour::Red: return out.write("<red>");
            case runner::Colour::Green: return out.write("<green>");
            case runner::Colour::Yellow: return out.write("<yellow>");
        }
        return out.write("<?>");
    }
    runner::IoStatus reset(runner::Output& out) override { return out.write("<reset>"); }
};

// Builds a descriptor with a null test function: drive and list feed events and results to the
// reporter by hand, so there is no body to run. Being constexpr lets kCast be a compile-time
// array, and the return value can still be chained, as with ignored() and should_fail() there.
constexpr TestDescriptor at_line(std::string_view name, std::uint64_t line) {
    return runner::test(name, nullptr)
        .at("tests/fixture.cpp", line, 4)
        .of_type(runner::TestType::Integration);
}

// The cast of the scripts: one of each result, with and without output.
constexpr std::array kCast = {
    at_line("alpha_passes_with_output", 10),
    at_line("theta_fails", 20),
    at_line("delta_ignored", 30).ignored("not \"today\""),
    at_line("epsilon_fails_with_message", 40).should_fail("boom"),
    at_line("gamma_too_slow", 50),
    at_line("zeta_passes", 60),
    at_line("eta_ignored", 70).ignored(),
};

// The prepared ending of one test. The duration reaches the reporter only in timed runs and for
// tests that are not ignored; the output is a view, which drive copies into each CompletedTest.
struct Outcome {
    TestResult result;
    nanoseconds duration;
    std::string_view output;
};

// Matched to kCast by index, so a test added or moved there needs the same change here. Too many
// entries fail to compile, but a missing last one would silently become a value-initialised
// Outcome. The texts hold what is awkward to embed: the end of a CDATA section, XML markup
// characters, quotes, a backslash, and a byte that is not valid UTF-8.
const std::array<Outcome, kCast.size()> kOutcomes = {{
    {{Kind::Ok, {}, 0}, milliseconds(12), "hello from alpha ]]> <?xml\n"},
    {{Kind::Failed, {}, 0},
     milliseconds(250),
     "\nthread 'theta_fails' (3) failed at tests/fixture.cpp:21:5:\n"
     "assertion `left == right` failed\n  left: \"a\\b\"\n right: 7\n"},
    {{Kind::Ignored, {}, 0}, nanoseconds(0), ""},
    {{Kind::FailedWithMessage, "expected \"boom\" <in> output & more", 0}, milliseconds(1), ""},
    {{Kind::TimeLimitFailure, {}, 0}, milliseconds(1200), "still working \xFF\n"},
    {{Kind::Ok, {}, 0}, milliseconds(600), ""},
    {{Kind::Ignored, {}, 0}, nanoseconds(0), ""},
}};

// One event of a script. The index selects from both the tests and the outcomes given to drive.
// Timeout is a notice and not an ending: in kParallel test 0 gets Start, then Timeout, and its
// Result only later.
struct Step {
    enum class Kind : std::uint8_t { Start, Timeout, Result } kind;
    std::size_t test;
};

// Each test finishes before the next one starts: a count of 2 gives Start 0, Result 0, Start 1,
// Result 1. A count of 0 gives an empty script, and no Timeout is ever produced.
std::vector<Step> sequential_script(std::size_t count) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        steps.push_back({Step::Kind::Start, i});
        steps.push_back({Step::Kind::Result, i});
    }
    return steps;
}

// Two at a time, finishing out of start order, one test over the 60-second mark.
const std::vector<Step> kParallel = {
    {Step::Kind::Start, 0},  {Step::Kind::Start, 1},   {Step::Kind::Result, 1},
    {Step::Kind::Start, 2},  {Step::Kind::Result, 2},  {Step::Kind::Start, 3},
    {Step::Kind::Timeout, 0}, {Step::Kind::Result, 3}, {Step::Kind::Start, 4},
    {Step::Kind::Result, 0}, {Step::Kind::Start, 5},   {Step::Kind::Result, 5},
    {Step::Kind::Start, 6},  {Step::Kind::Result, 4},  {Step::Kind::Result, 6},
};

// The defaults describe a plain, sequential, untimed pretty run, so a test names just the options
// it changes. Designated initialisers must follow declaration order, so reordering these fields
// breaks the callers.
struct Run {
    runner::Format format = runner::Format::Pretty;
    bool colour = false;
    bool multithreaded = false;
    bool show_output = false;
    bool timed = false;
    // Zero is taken as the absence of a seed, so a run shuffled with seed 0 cannot be expressed
    // here.
    std::uint64_t seed = 0;  // 0: not shuffled
};

// The error text is dereferenced only after ok() has returned false, when there is an error to
// report.
void expect_ok(const runner::IoStatus& status) {
    if (!status.ok()) runner::fail("unexpected output error: " + *status.error);
}

// Plays a script against a new reporter and returns everything it wrote. Events go out in the
// order of a real run: run start, the steps, then run finish. Every index in the steps must be
// below the size of both spans, since neither access is checked. The output and the terminal are
// declared before the reporter and so outlive it, which matters because the setup holds plain
// pointers to them.
std::string drive(const Run& run, std::span<const TestDescriptor> tests,
                  std::span<const Outcome> outcomes, const std::vector<Step>& steps) {
    runner::StringOutput out;
    MarkerTerminal terminal;
    runner::ReporterSetup setup;
    setup.out = &out;
    // A null terminal is how a reporter is told to write without colour.
    setup.terminal = run.colour ? &terminal : nullptr;
    setup.multithreaded = run.multithreaded;
    setup.show_output = run.show_output;
    // Limits are set only for timed runs, the same runs in which results carry a duration.
    if (run.timed) setup.time_limits = runner::TimeLimits{};
    const auto reporter = runner::make_reporter(run.format, setup);

    runner::RunTally tally;
    // An arbitrary non-zero count, so a summary that drops or misplaces the filtered tests differs
    // from its golden.
    tally.filtered_out = 2;
    tally.total = tests.size();
    expect_ok(reporter->on_run_start(
        tests.size(), run.seed != 0 ? std::optional<std::uint64_t>(run.seed) : std::nullopt));
    for (const Step& step : steps) {
        const TestDescriptor& test = tests[step.test];
        switch (step.kind) {
            case Step::Kind::Start: expect_ok(reporter->on_test_start(test)); break;
            case Step::Kind::Timeout: expect_ok(reporter->on_test_timeout(test)); break;
            case Step::Kind::Result: {
                const Outcome& outcome = outcomes[step.test];
                // The descriptor is held by pointer, so the tests behind the span must stay alive
                // until the run has finished, because the tally keeps the completed test. The
                // duration starts out absent.
                runner::CompletedTest done{&test, outcome.result, std::nullopt,
                                           std::string(outcome.output)};
                // An ignored test keeps no duration even in a timed run, since it never ran.
                if (run.timed && outcome.result.kind != Kind::Ignored)
                    done.duration = outcome.duration;
                // The reporter sees the tally as it stood before this result, so for the first
                // result it is still without any. The order cannot be swapped, because record
                // takes the completed test by move and would leave the reporter a moved-from
                // object.
                expect_ok(reporter->on_test_result(done, tally));
                tally.record(std::move(done));
                break;
            }
        }
    }
    // A fixed 1.234567 s instead of a measured time, so the goldens are repeatable. The digits
    // below a millisecond show how each format rounds or prints them.
    tally.suite_time = milliseconds(1234) + nanoseconds(567'000);
    const runner::FinishStatus finish = reporter->on_run_finish(tally);
    // Output errors and the verdict are separate parts of the finish status: the first must be
    // absent, the second must agree with the tally even when tests in the script failed.
    expect_ok(finish.io);
    runner::check(finish.success == (tally.failed == 0), "finish.success == (tally.failed == 0)");
    return out.text;
}

// For scripts whose indices stay within the seven tests of the cast.
std::string drive_cast(const Run& run, const std::vector<Step>& steps) {
    return drive(run, kCast, kOutcomes, steps);
}

// The listing counterpart of drive: discovery start, one event per test, then discovery finish. No
// terminal is set, so listings are compared without colour. The totals are counted here and handed
// over at the end.
std::string list(runner::Format format, std::span<const TestDescriptor> tests) {
    runner::StringOutput out;
    runner::ReporterSetup setup;
    setup.out = &out;
    const auto reporter = runner::make_reporter(format, setup);
    runner::DiscoveryTally tally;
    expect_ok(reporter->on_discovery_start());
    for (const TestDescriptor& test : tests) {
        expect_ok(reporter->on_test_discovered(test, "test"));
        ++tally.tests;
        if (test.ignore) ++tally.ignored;
    }
    expect_ok(reporter->on_discovery_finish(tally));
    return out.text;
}

// The name is only the middle part of the file name: json_run is compared with
// report_json_run.txt.
void compare_with_golden(std::string_view name, const std::string& actual) {
    golden::check_file("report_" + std::string(name) + ".txt", actual);
}

// Works on its own copy of the text. After an erase the search resumes at the same position,
// because the following text has moved down to it. For example, <red>ok<reset> becomes ok.
// Lookalikes in the cast, such as <in>, are not in the list and stay.
std::string without_markers(std::string text) {
    for (const std::string_view marker : {"<red>", "<green>", "<yellow>", "<reset>"}) {
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
            text.erase(at, marker.size());
    }
    return text;
}

// Colour adds the terminal's sequences around words and changes no other byte.
void colour_adds_only_terminal_sequences() {
    // Only these two formats are tried, each with both threading modes and the script that suits
    // it, giving four comparisons.
    for (const runner::Format format : {runner::Format::Pretty, runner::Format::Terse}) {
        for (const bool multithreaded : {false, true}) {
            Run plain{.format = format,
                      .multithreaded = multithreaded,
                      .show_output = true,
                      .timed = true};
            // Copied from the plain run so that colour is the single difference between the two
            // outputs.
            Run coloured = plain;
            coloured.colour = true;
            // The two branches differ in value category, so the conditional yields a temporary
            // vector, a copy in the case of kParallel. Binding it to a const reference keeps it
            // alive for the rest of the loop body.
            const auto& steps = multithreaded ? kParallel : sequential_script(kCast.size());
            const std::string a = drive_cast(plain, steps);
            const std::string b = drive_cast(coloured, steps);
            // Without this check the comparison below would also pass if colour were ignored
            // altogether.
            runner::check(a != b, "colour changes the output");
            runner::check_equal(without_markers(b), a);
        }
    }
}

// Names and messages with quotes, backslashes and control bytes, in every event carrying them.
void json_escapes_names_and_messages() {
    // JSON requires the quote, the backslash and bytes below 0x20 to be escaped, while 0x7F may
    // legally stand as it is. The golden pins the treatment of all of them.
    constexpr std::array odd = {at_line("odd \"name\" \\ \x01", 5).ignored("tab\there \x7F")};
    const std::array<Outcome, 1> outcome = {{{{Kind::Ignored, {}, 0}, nanoseconds(0), ""}}};
    // The listing and the run are joined into one text, so a single golden covers both the
    // discovery events and the run events.
    std::string text = list(runner::Format::Json, odd);
    text += drive({.format = runner::Format::Json}, odd, outcome,
                  {{Step::Kind::Start, 0}, {Step::Kind::Timeout, 0}, {Step::Kind::Result, 0}});
    compare_with_golden("json_escaped", text);
}

void json_listing() {
    // Plain auto drops the const, giving a copy that can be changed without touching the cast used
    // by the other tests.
    auto tests = kCast;
    tests[1] = tests[1].at("tests\\fixture.cpp", 20, 4);  // a Windows path, doubled backslash
    compare_with_golden("json_listing", list(runner::Format::Json, tests));
    // With an empty span only the start and finish of discovery are sent.
    compare_with_golden("json_listing_empty", list(runner::Format::Json, {}));
}

void json_run_parallel_timed() {
    // The parallel script brings in the timeout event, and the non-zero seed reaches the reporter
    // at run start.
    compare_with_golden("json_run", drive_cast({.format = runner::Format::Json,
                                                .multithreaded = true,
                                                .timed = true,
                                                .seed = 42},
                                               kParallel));
}

void json_run_show_output() {
    // Untimed and unseeded, so no result carries a duration and the run start gets no seed.
    compare_with_golden("json_show_output",
                        drive_cast({.format = runner::Format::Json, .show_output = true},
                                   sequential_script(kCast.size())));
}

// The two runs complement each other: parallel without times or shown output, then sequential with
// both.
void junit_run() {
    compare_with_golden("junit_run", drive_cast({.format = runner::Format::Junit,
                                                 .colour = true,  // never used by this format
                                                 .multithreaded = true},
                                                kParallel));
    compare_with_golden("junit_timed_show_output",
                        drive_cast({.format = runner::Format::Junit,
                                    .show_output = true,
                                    .timed = true},
                                   sequential_script(kCast.size())));
}

void pretty_and_terse_listings() {
    const std::span<const TestDescriptor> all = kCast;
    // Listings of seven, one and zero tests pin any wording that depends on the count.
    compare_with_golden("pretty_listing", list(runner::Format::Pretty, all));
    compare_with_golden("pretty_listing_single", list(runner::Format::Pretty, all.first(1)));
    compare_with_golden("pretty_listing_empty", list(runner::Format::Pretty, {}));
    compare_with_golden("terse_listing", list(runner::Format::Terse, all));
}

void pretty_parallel_colour_time_limits() {
    // Turns on every option of Run together, so their combined effect on the layout is pinned.
    compare_with_golden("pretty_parallel", drive_cast({.format = runner::Format::Pretty,
                                                       .colour = true,
                                                       .multithreaded = true,
                                                       .show_output = true,
                                                       .timed = true,
                                                       .seed = 12345},
                                                      kParallel));
}

void pretty_sequential() {
    compare_with_golden("pretty_sequential", drive_cast({.format = runner::Format::Pretty},
                                                        sequential_script(kCast.size())));
}

void pretty_single_and_empty_runs() {
    const std::span<const TestDescriptor> cast = kCast;
    const std::span<const Outcome> outcomes = kOutcomes;
    // The same last element is taken from both arrays, which keeps test and outcome paired. Within
    // the shortened spans it has index 0, so a script for one test fits.
    std::string text = drive({}, cast.last(1), outcomes.last(1), sequential_script(1));
    // An empty run: only run start and run finish are sent, and the result is appended to the same
    // golden.
    text += drive({}, {}, {}, {});
    compare_with_golden("pretty_single_and_empty", text);
}

// 100 tests: a failure after 5 results, a full line of 87, a failure at the start of a line,
// ignored tests and a time-limit failure in the middle of a line.
void terse_wraps_and_fails() {
    // at_line receives views of these strings, so they are built once and kept for the whole
    // program instead of living in a loop variable. Padding gives every name three characters,
    // such as t05 and t42.
    static const auto names = [] {
        std::array<std::string, 100> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = "t" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        return n;
    }();
    std::vector<TestDescriptor> tests;
    std::vector<Outcome> outcomes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        tests.push_back(at_line(names[i], i + 1));
        Outcome outcome{{Kind::Ok, {}, 0}, nanoseconds(0), ""};
        // Results 0 to 4 precede the first failure. After it, results 6 to 92 are the 87 that fill
        // one line, so the failure at 93 opens the next. Moving either index loses these boundary
        // cases.
        if (i == 5 || i == 93) outcome = {{Kind::Failed, {}, 0}, nanoseconds(0), "boom\n"};
        if (i == 94 || i == 95) outcome.result.kind = Kind::Ignored;
        // Index 98 comes after the failure at 93 and the ignored tests at 94 and 95, with one
        // passing test left to follow it on the line.
        if (i == 98) outcome = {{Kind::TimeLimitFailure, {}, 0}, nanoseconds(0), "slow\n"};
        outcomes.push_back(outcome);
    }
    compare_with_golden("terse_wrap", drive({.format = runner::Format::Terse, .colour = true},
                                            tests, outcomes, sequential_script(tests.size())));
}

void terse_with_cast() {
    compare_with_golden("terse_parallel", drive_cast({.format = runner::Format::Terse,
                                                      .multithreaded = true,
                                                      .show_output = true,
                                                      .timed = true},
                                                     kParallel));
}

// A single ignored test with a message adds one line after the summary.
void terse_single_ignored_with_message() {
    const std::span<const TestDescriptor> cast = kCast;
    const std::span<const Outcome> outcomes = kOutcomes;
    // Index 2 is delta_ignored, the ignored test of the cast that has a message; eta_ignored at
    // index 6 has none.
    compare_with_golden("terse_single_ignored",
                        drive({.format = runner::Format::Terse}, cast.subspan(2, 1),
                              outcomes.subspan(2, 1), sequential_script(1)));
}

// A time-limit failure alone: the failures section is written, empty, and its line shows it.
void terse_time_limit_failure_alone() {
    const std::span<const TestDescriptor> cast = kCast;
    const std::span<const Outcome> outcomes = kOutcomes;
    // Index 4 is gamma_too_slow, with a duration of 1200 ms and some output of its own. The run is
    // timed so that this duration is passed on.
    compare_with_golden("terse_time_limit_alone",
                        drive({.format = runner::Format::Terse, .timed = true},
                              cast.subspan(4, 1), outcomes.subspan(4, 1), sequential_script(1)));
}

constexpr runner::TestDescriptor kTests[] = {
    runner::test("colour_adds_only_terminal_sequences", colour_adds_only_terminal_sequences),
    runner::test("json_escapes_names_and_messages", json_escapes_names_and_messages),
    runner::test("json_listing", json_listing),
    runner::test("json_run_parallel_timed", json_run_parallel_timed),
    runner::test("json_run_show_output", json_run_show_output),
    runner::test("junit_run", junit_run),
    runner::test("pretty_and_terse_listings", pretty_and_terse_listings),
    runner::test("pretty_parallel_colour_time_limits", pretty_parallel_colour_time_limits),
    runner::test("pretty_sequential", pretty_sequential),
    runner::test("pretty_single_and_empty_runs", pretty_single_and_empty_runs),
    runner::test("terse_single_ignored_with_message", terse_single_ignored_with_message),
    runner::test("terse_time_limit_failure_alone", terse_time_limit_failure_alone),
    runner::test("terse_with_cast", terse_with_cast),
    runner::test("terse_wraps_and_fails", terse_wraps_and_fails),
};
// Keeps the table in name order without duplicates at compile time, so a new test has to be
// inserted at its sorted place and not appended.
static_assert(runner::sorted_unique(kTests));

}  // namespace

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
