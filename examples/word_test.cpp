// word_test.cpp: tests of a small word counter, on the runner.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runner/main.hpp"
#include "runner/test.hpp"

// The code under test: words are runs of characters other than spaces.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    bool in_word = false;
    for (char c : text) {
        if (c == ' ') {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            words.emplace_back(1, c);
        } else {
            words.back() += c;
        }
    }
    return words;
}
int count_words(std::string_view text) { return static_cast<int>(split_words(text).size()); }
std::string nth_word(std::string_view text, std::size_t n) { return split_words(text).at(n); }

// A check stops the test when it fails, showing the expression and both values.
TESTRUN_TEST(counts_words) {
    TESTRUN_CHECK(count_words("") == 0);
    TESTRUN_CHECK(count_words("  two   words ") == 2);
}

// An expectation goes on after a failure; the test fails at its end if any failed.
TESTRUN_TEST(finds_the_nth_word) {
    TESTRUN_EXPECT(nth_word("one two", 0) == "one");
    TESTRUN_EXPECT(nth_word("one two", 1) == "two");
    TESTRUN_CHECK_THROWS_AS(nth_word("one", 1), std::out_of_range);
}

// One test per row, named counts/<label>.
struct Case {
    std::string_view label;
    std::string_view text;
    int words;
};
constexpr Case kCases[] = {{"empty", "", 0}, {"spaces", "   ", 0}, {"three", "a b c", 3}};
TESTRUN_TEST_CASES(counts, kCases, row) { TESTRUN_CHECK(count_words(row.text) == row.words); }

// Fails on purpose, to show the message; CTest expects it to fail.
TESTRUN_TEST(fails_on_purpose) { TESTRUN_CHECK(count_words("one two") == 3); }

// Slow, so it runs only with --ignored or --include-ignored.
TESTRUN_TEST(counts_a_large_text, .ignored("slow")) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += "word ";
    runner::check_equal(count_words(text), 1'000'000);  // the same check without a macro
}

int main(int argc, char** argv) {
    runner::Settings settings;
    settings.extras_without_unstable = true;  // --format json|junit, --shuffle, ... as plain options
    runner::test_main(argc, argv, settings);
}
