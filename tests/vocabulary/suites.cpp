// Suites: every way of declaring a test, inside a suite, a nested suite and a suite opened again;
// suites_more.cpp opens two of them once more from another file.
#include <string>
#include <string_view>

#include "runner/test.hpp"

TESTRUN_TEST(outside) {}

TESTRUN_SUITE(parsing) {
    // A helper of the suite's own, found by the tests inside it.
    int digits(std::string_view text) { return static_cast<int>(text.size()); }

    TESTRUN_TEST(reads_digits) { TESTRUN_CHECK(digits("123") == 3); }

    struct Case {
        std::string_view label;
        std::string_view text;
        int digits;
    };
    constexpr Case kCases[] = {{"one", "1", 1}, {"two", "22", 2}};
    TESTRUN_TEST_CASES(cases, kCases, row) { TESTRUN_CHECK(digits(row.text) == row.digits); }

    struct Text {
        std::string text = "abc";
    };
    TESTRUN_TEST_F(Text, with_fixture) { TESTRUN_CHECK(digits(text) == 3); }

    TESTRUN_TYPED_TEST(typed, int, char) { TESTRUN_CHECK(T{} == T{0}); }

    TESTRUN_TEST(ignored_inside, .ignored("later")) {}

    TESTRUN_SUITE(numbers) {
        TESTRUN_TEST(reads_digits) { TESTRUN_CHECK(digits("12") == 2); }  // same name, other suite
    }
}

// Opened again in the same file.
TESTRUN_SUITE(parsing) {
    TESTRUN_TEST(reopened) { TESTRUN_CHECK(digits("") == 0); }
}

TESTRUN_SUITE(printing) {
    TESTRUN_TEST(reads_digits) {}  // the same name as in parsing, in another suite
    TESTRUN_TEST(fails_inside) { TESTRUN_CHECK(std::string("a") == "b"); }
}

// A test in an ordinary namespace belongs to no suite.
namespace helpers {
TESTRUN_TEST(in_a_plain_namespace) {}
}  // namespace helpers
