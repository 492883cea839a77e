// The checks on their own: the value printer, the comparisons, and what a failing check throws.
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "failure.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

enum class Small : std::uint8_t { A = 7 };
enum Plain { kMinus = -3 };
struct Opaque {
    bool operator==(const Opaque&) const { return false; }
};

// The message a check stops with, or "(passed)".
template <class F>
std::string stop_message(F&& body) {
    try {
        body();
    } catch (const runner::TestFailure& failure) {
        return failure.message;
    }
    return "(passed)";
}

}  // namespace

TESTRUN_TEST(describe_picks_a_form_for_each_kind) {
    const char* null_text = nullptr;
    const struct {
        std::string got;
        std::string_view want;
    } cases[] = {
        {runner::describe(42), "42"},
        {runner::describe(-1L), "-1"},
        {runner::describe(true), "true"},
        {runner::describe('a'), "'a'"},
        {runner::describe('\''), "'\\''"},
        {runner::describe(static_cast<unsigned char>(200)), "200"},
        {runner::describe(Small::A), "7"},
        {runner::describe(kMinus), "-3"},
        {runner::describe(nullptr), "nullptr"},
        {runner::describe(null_text), "nullptr"},
        {runner::describe("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\""},
        {runner::describe(std::string("\x01\x7f")), "\"\\x01\\x7f\""},
        {runner::describe(std::optional<std::string>("x")), "\"x\""},
        {runner::describe(std::optional<int>()), "nullopt"},
        {runner::describe(std::vector<std::string>{"a", "b"}), "[\"a\", \"b\"]"},
        {runner::describe(std::vector<std::vector<int>>{{1}, {}}), "[[1], []]"},
        {runner::describe(1.5), "1.5"},
        {runner::describe(Opaque{}), "{?}"},
    };
    for (const auto& c : cases) runner::check_equal(c.got, c.want);
}

TESTRUN_TEST(mixed_signs_compare_by_value) {
    const int minus_one = -1;
    const unsigned max = UINT_MAX;
    TESTRUN_CHECK(minus_one != max);
    TESTRUN_CHECK(minus_one < max);
    TESTRUN_CHECK(max > minus_one);
    TESTRUN_CHECK(std::size_t{3} == 3);
}

TESTRUN_TEST(failing_checks_stop_with_their_message) {
    const std::string name = "a";
    const Opaque o;
    const struct {
        std::string got;
        std::string_view want;
    } cases[] = {
        {stop_message([&] { TESTRUN_CHECK(name.empty()); }), "assertion failed: name.empty()"},
        {stop_message([&] { TESTRUN_CHECK(name != "a"); }),
         "assertion failed: name != \"a\"\n  left: \"a\"\n right: \"a\""},
        {stop_message([&] { TESTRUN_CHECK(o == o); }), "assertion failed: o == o"},  // no values
        {stop_message([&] { runner::check_equal(1, 2, "context"); }),
         "assertion `left == right` failed: context\n  left: 1\n right: 2"},
        {stop_message([&] { TESTRUN_CHECK_THROWS_AS(throw 3, std::string); }),
         "assertion failed: throw 3 throws std::string\n threw: an exception of type int"},
        {stop_message([&] { TESTRUN_CHECK_NOTHROW(throw std::string("text")); }),
         "assertion failed: throw std::string(\"text\") throws nothing\n threw: std::string: \"text\""},
        // A check failing inside the checked expression is that check's failure.
        {stop_message([&] { TESTRUN_CHECK_THROWS_AS([] { TESTRUN_CHECK(false); }(), int); }),
         "assertion failed: false"},
        {stop_message([&] { TESTRUN_CHECK(name == "a"); }), "(passed)"},
    };
    for (const auto& c : cases) runner::check_equal(c.got, c.want);
}

TESTRUN_TEST(each_side_is_evaluated_once) {
    int lefts = 0;
    int rights = 0;
    auto left = [&] { return ++lefts; };
    auto right = [&] { return ++rights + 5; };
    const std::string said = stop_message([&] { TESTRUN_CHECK(left() == right()); });
    runner::check_equal(lefts, 1);
    runner::check_equal(rights, 1);
    runner::check_equal(said, "assertion failed: left() == right()\n  left: 1\n right: 6");
}

TESTRUN_TEST(expectations_go_to_the_innermost_sink) {
    std::vector<runner::Expectation> sink;
    {
        const runner::ExpectationScope collecting(sink);
        TESTRUN_EXPECT(1 + 1 == 3);
        TESTRUN_EXPECT(true);
        TESTRUN_EXPECT(std::string("b") < "a");
    }
    std::vector<std::string> messages;
    for (const runner::Expectation& e : sink) messages.push_back(e.message);
    runner::check_equal(messages, std::vector<std::string>{
                                      "assertion failed: 1 + 1 == 3\n  left: 2\n right: 3",
                                      "assertion failed: std::string(\"b\") < \"a\"\n  left: \"b\"\n right: \"a\""});

    // A thread of the test's own has no sink: there an expectation stops at once.
    std::string elsewhere;
    std::thread([&] { elsewhere = stop_message([] { TESTRUN_EXPECT(false); }); }).join();
    runner::check_equal(elsewhere, "assertion failed: false");
}

int main(int argc, char** argv) { runner::test_main(argc, argv); }
