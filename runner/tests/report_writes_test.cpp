// How reporters write: whole lines at once, a coloured word as colour, word and reset, and
// nothing more after the first output error.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/io.hpp"
#include "report/reporter.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"
#include "string_output.hpp"

namespace {

using runner::IoStatus;
using runner::TestResult;

// Records each write separately; every write from `fail_from` on fails.
class RecordingOutput final : public runner::Output {
public:
    // The limit counts from zero: 0 makes the first write fail, 1 lets one through and fails the
    // second. The default is the largest size_t, which the attempt count cannot exceed, so nothing
    // fails.
    explicit RecordingOutput(std::size_t fail_from = static_cast<std::size_t>(-1))
        : fail_from_(fail_from) {}
    IoStatus write(std::string_view bytes) override {
        // Counted before the check, so attempts includes failed writes while writes holds just the
        // accepted ones. A test can therefore see whether a reporter kept trying after an error.
        // As the count is already one higher here, the comparison is with greater-than.
        ++attempts;
        if (attempts > fail_from_) return IoStatus{"disk full"};
        // Stores a copy of the bytes, as the view may refer to a buffer the caller reuses.
        writes.emplace_back(bytes);
        return runner::io_ok();
    }
    std::vector<std::string> writes;
    std::size_t attempts = 0;

private:
    std::size_t fail_from_;
};

// Which colour was asked for is dropped, since these tests look at where writes begin and end.
// Both methods return the status of the output, so a failing write reaches the reporter.
class MarkerTerminal final : public runner::Terminal {
public:
    IoStatus set_foreground(runner::Output& out, runner::Colour) override {
        return out.write("<colour>");
    }
    IoStatus reset(runner::Output& out) override { return out.write("<reset>"); }
};

constexpr runner::TestDescriptor kTest =
    runner::test("a", nullptr).of_type(runner::TestType::Integration);

// Stores the addresses only: the output and the terminal must outlive the reporter made from this
// setup. Output display and time limits keep their defaults.
runner::ReporterSetup setup_for(runner::Output& out, runner::Terminal* terminal, bool multithreaded) {
    runner::ReporterSetup setup;
    setup.out = &out;
    setup.terminal = terminal;
    setup.multithreaded = multithreaded;
    return setup;
}

// Brackets make the boundaries between writes visible: the writes ab and c give [ab][c], whereas a
// single write gives [abc]. No writes at all give an empty string.
std::string joined(const std::vector<std::string>& writes) {
    std::string text;
    for (const std::string& w : writes) text += "[" + w + "]";
    return text;
}

// In sequential pretty mode the name is written when the test starts and the result follows as a
// second write. In parallel mode the start writes nothing and the whole line comes with the
// result, so lines of different tests cannot mix. Colour splits a line further, because the
// terminal writes its own sequences.
void coloured_words_are_separate_writes_and_lines_are_whole() {
    struct Case {
        std::string_view what;
        runner::Format format;
        bool colour;
        bool multithreaded;
        std::string_view expect;
    };
    const Case cases[] = {
        {"pretty, sequential, plain", runner::Format::Pretty, false, false,
         "[test a ... ][ok <0.002s>\n]"},
        {"pretty, sequential, colour", runner::Format::Pretty, true, false,
         "[test a ... ][<colour>][ok][<reset>][ <0.002s>\n]"},
        {"pretty, parallel, plain", runner::Format::Pretty, false, true,
         "[test a ... ok <0.002s>\n]"},
        {"pretty, parallel, colour", runner::Format::Pretty, true, true,
         "[test a ... ][<colour>][ok][<reset>][ <0.002s>\n]"},
        {"terse, colour", runner::Format::Terse, true, true, "[<colour>][.][<reset>]"},
        {"json ignores colour", runner::Format::Json, true, true,
         "[{ \"type\": \"test\", \"event\": \"started\", \"name\": \"a\" }\n]"
         "[{ \"type\": \"test\", \"name\": \"a\", \"event\": \"ok\", \"exec_time\": 0.002 }\n]"},
    };
    for (const Case& c : cases) {
        RecordingOutput out;
        MarkerTerminal terminal;
        // Time limits are present here, and the 2 ms given below appear in the expected lines as
        // 0.002.
        runner::ReporterSetup setup{.out = &out,
                                    .terminal = c.colour ? &terminal : nullptr,
                                    .multithreaded = c.multithreaded,
                                    .show_output = false,
                                    .time_limits = runner::TimeLimits{}};
        const auto reporter = runner::make_reporter(c.format, setup);
        // No run start is sent, so the recorded writes belong to the single test alone. The tally
        // stays empty throughout.
        const runner::RunTally tally;
        runner::check(reporter->on_test_start(kTest).ok(), "on_test_start ok");
        // The empty braces give a default result, which the expected texts show as ok.
        const runner::CompletedTest done{&kTest, {}, std::chrono::milliseconds(2), ""};
        runner::check(reporter->on_test_result(done, tally).ok(), "on_test_result ok");
        if (joined(out.writes) != c.expect)
            runner::fail(std::string(c.what) + ": " + joined(out.writes));
    }
}

// The summary with colour off is one write; with colour, the verdict alone is coloured.
void summary_is_written_at_once() {
    for (const bool colour : {false, true}) {
        RecordingOutput out;
        MarkerTerminal terminal;
        const auto reporter = runner::make_reporter(
            runner::Format::Pretty, setup_for(out, colour ? &terminal : nullptr, false));
        // Nothing is recorded in this tally, so the counts are all zero and an empty run counts as
        // successful. The 10 ms of suite time are printed as 0.01s.
        runner::RunTally tally;
        tally.suite_time = std::chrono::milliseconds(10);
        const runner::FinishStatus finish = reporter->on_run_finish(tally);
        runner::check(finish.io.ok() && finish.success, "finish ok and successful");
        // The pieces around the verdict are the same text in both cases; colour turns one write
        // into five.
        const std::string_view expect =
            colour ? "[\ntest result: ][<colour>][ok][<reset>][. 0 passed; 0 failed; 0 ignored; "
                     "0 measured; 0 filtered out; finished in 0.01s\n\n]"
                   : "[\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
                     "out; finished in 0.01s\n\n]";
        runner::check_equal(joined(out.writes), expect);
    }
}

// Every operation passes the first error up and writes nothing after it, not even the reset
// of a colour already set; the success flag still follows the tally.
void first_output_error_stops_writing() {
    const runner::Format formats[] = {runner::Format::Pretty, runner::Format::Terse,
                                      runner::Format::Json, runner::Format::Junit};
    for (const runner::Format format : formats) {
        // Fails the first, second or third write in turn, so the error strikes at different stages
        // of the run.
        for (const std::size_t fail_from : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
            RecordingOutput out(fail_from);
            MarkerTerminal terminal;
            // The JUnit document is only two writes.
            if (format == runner::Format::Junit && fail_from > 1) continue;
            const auto reporter =
                runner::make_reporter(format, setup_for(out, &terminal, true));
            const std::string where = "format " + std::to_string(static_cast<int>(format)) +
                                      ", failing from write " + std::to_string(fail_from);

            // From here each operation is called only while the status is still ok, so the first
            // error is the one that ends up in finish.
            IoStatus status = reporter->on_run_start(1, std::nullopt);
            runner::CompletedTest failed{&kTest, {TestResult::Kind::Failed, {}, 0}, {}, "out\n"};
            runner::RunTally tally;
            tally.total = 1;
            if (status.ok()) status = reporter->on_test_result(failed, tally);
            // Recorded whether or not the reporter was reached, so tally.failed is set even if the
            // run start already failed. It has to follow on_test_result, because the completed
            // test is moved away.
            tally.record(std::move(failed));
            // Filled in advance for the case where an earlier error means on_run_finish is not
            // called; otherwise the reporter's own status replaces it.
            runner::FinishStatus finish{status, tally.failed == 0};
            if (status.ok()) finish = reporter->on_run_finish(tally);

            if (finish.io.ok()) runner::fail(where + ": no error reported");
            if (*finish.io.error != "disk full") runner::fail(where + ": " + *finish.io.error);
            // The accepted writes plus the one that failed: with fail_from 1 exactly two attempts
            // are allowed. A higher number means something was still written after the error, for
            // example a colour reset.
            if (out.attempts != fail_from + 1)
                runner::fail(where + ": " + std::to_string(out.attempts) + " write attempts");
            runner::check(!finish.success, "a failed test makes the run unsuccessful");
        }
    }
}

// A benchmark's measurement gets one small line of its own in each format.
void measured_results() {
    struct Case {
        runner::Format format;
        std::string_view expect;
    };
    const Case cases[] = {
        {runner::Format::Pretty, "test a ... ok\ntest a ... bench: 1234 ns/iter\n"},
        {runner::Format::Terse, ". 1/2\na --- bench: 1234 ns/iter\n"},
        {runner::Format::Json,
         "{ \"type\": \"test\", \"name\": \"a\", \"event\": \"ok\" }\n"
         "{ \"type\": \"bench\", \"name\": \"a\", \"ns_per_iter\": 1234 }\n"},
    };
    for (const Case& c : cases) {
        runner::StringOutput out;
        const auto reporter = runner::make_reporter(c.format, setup_for(out, nullptr, true));
        runner::RunTally tally;
        // The total of 2 matches the count given at run start and is the second number in the
        // terse line's 1/2. No result is recorded in the tally, so the 1 does not come from it.
        tally.total = 2;
        runner::check(reporter->on_run_start(2, std::nullopt).ok(), "run start written");
        // Drops the text of the run start, so the expected strings cover the two results alone.
        out.text.clear();
        const runner::CompletedTest ok{&kTest, {}, std::nullopt, ""};
        // The third field of the result is the measurement, which each expected text repeats as
        // 1234 ns per iteration.
        const runner::CompletedTest measured{&kTest, {TestResult::Kind::Measured, {}, 1234},
                                             std::nullopt, ""};
        runner::check(reporter->on_test_result(ok, tally).ok(), "ok result written");
        runner::check(reporter->on_test_result(measured, tally).ok(), "measured result written");
        runner::check_equal(out.text, c.expect);
    }
}

// A listing's lines reach the output in batches of at least the batch size, in order, and the
// rest when flushed; an error of the output comes back from the write or flush that met it.
void batched_output_writes_whole_batches() {
    // The batch size is in bytes. With 6, the pieces of 3 and 3 bytes reach the limit and go out
    // as one write, and the last 2 bytes wait for the flush. With 4, a piece of 9 bytes goes out
    // whole and is not cut to size.
    struct Case {
        std::string_view what;
        std::size_t batch;
        std::vector<std::string_view> pieces;
        std::size_t fail_from;
        std::string_view expect;  // the writes that reached the output, after the flush
    };
    // The same value as the default of RecordingOutput: no write ever fails.
    const std::size_t never = static_cast<std::size_t>(-1);
    const Case cases[] = {
        {"nothing written", 8, {}, never, ""},
        {"below one batch", 8, {"ab\n", "cd\n"}, never, "[ab\ncd\n]"},
        {"exactly one batch, then the rest", 6, {"ab\n", "cd\n", "e\n"}, never,
         "[ab\ncd\n][e\n]"},
        {"a piece larger than a batch", 4, {"abcdefgh\n", "i\n"}, never, "[abcdefgh\n][i\n]"},
        {"first batch fails", 4, {"abcd", "efgh"}, 0, ""},
        {"flush fails", 4, {"abcd", "ef"}, 1, "[abcd]"},
    };
    for (const Case& c : cases) {
        RecordingOutput target(c.fail_from);
        runner::BatchedOutput batched(target, c.batch);
        std::optional<std::string> error;
        for (const std::string_view piece : c.pieces) {
            // Stops at the first failing piece. In the case where the first batch fails, the error
            // arrives with abcd and efgh is never passed on.
            if (IoStatus status = batched.write(piece); !status.ok()) {
                error = status.error;
                break;
            }
        }
        // Flushes only if every piece was accepted, so an error from a write is not replaced by a
        // later one. In the last case abcd goes out during the writes and the remaining ef meets
        // the error here.
        if (!error) error = batched.flush().error;
        if (joined(target.writes) != c.expect)
            runner::fail(std::string(c.what) + ": " + joined(target.writes));
        const bool should_fail = c.fail_from != never;
        // An error must appear exactly in the cases that ask for one, and its text must be that of
        // the output, unchanged.
        if (error.has_value() != should_fail || (error && *error != "disk full"))
            runner::fail(std::string(c.what) + ": error " + error.value_or("(none)"));
        runner::check(batched.flush().ok() || should_fail, "a second flush writes nothing more");
        if (!should_fail && target.writes.size() != target.attempts)
            runner::fail(std::string(c.what) + ": an empty flush reached the output");
    }
}

constexpr runner::TestDescriptor kTests[] = {
    runner::test("batched_output_writes_whole_batches", batched_output_writes_whole_batches),
    runner::test("coloured_words_are_separate_writes_and_lines_are_whole",
                 coloured_words_are_separate_writes_and_lines_are_whole),
    runner::test("first_output_error_stops_writing", first_output_error_stops_writing),
    runner::test("measured_results", measured_results),
    runner::test("summary_is_written_at_once", summary_is_written_at_once),
};
// Fails the build if a test is added out of name order or under a name already taken.
static_assert(runner::sorted_unique(kTests));

}  // namespace

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
