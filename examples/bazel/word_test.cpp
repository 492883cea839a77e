// A test program on the runner for the engine: ten tests that pass, split into shards by the
// engine. Nothing in it knows about shards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

// The code under test: words are runs of characters other than spaces.
int count_words(std::string_view text) {
    int words = 0;
    bool in_word = false;
    for (char c : text) {
        if (c == ' ') {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return words;
}

void expect_words(std::string_view text, int expected) {
    const int words = count_words(text);
    if (words != expected)
        runner::fail("\"" + std::string(text) + "\": expected " + std::to_string(expected) +
                     " words, counted " + std::to_string(words));
}

void counts_empty_text() { expect_words("", 0); }
void counts_leading_spaces() { expect_words("   one", 1); }
void counts_many_spaces() { expect_words("a    b", 2); }
void counts_one_letter() { expect_words("a", 1); }
void counts_only_spaces() { expect_words("     ", 0); }
void counts_punctuation_as_words() { expect_words("a , b", 3); }
void counts_trailing_spaces() { expect_words("one   ", 1); }
void counts_two_words() { expect_words("two words", 2); }
void counts_utf8_words() { expect_words("caf\xc3\xa9 cr\xc3\xa8me", 2); }

// Files a test writes belong in the engine's per-test scratch folder when it gives one.
void writes_into_the_scratch_folder() {
    const char* scratch = std::getenv("TEST_TMPDIR");
    const std::filesystem::path folder =
        scratch ? std::filesystem::path(scratch) : std::filesystem::temp_directory_path();
    const std::filesystem::path file = folder / "words.txt";
    std::ofstream(file) << "three little words";
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    expect_words(text, 3);
}

constexpr runner::TestDescriptor kTests[] = {
    runner::test("counts_empty_text", counts_empty_text),
    runner::test("counts_leading_spaces", counts_leading_spaces),
    runner::test("counts_many_spaces", counts_many_spaces),
    runner::test("counts_one_letter", counts_one_letter),
    runner::test("counts_only_spaces", counts_only_spaces),
    runner::test("counts_punctuation_as_words", counts_punctuation_as_words),
    runner::test("counts_trailing_spaces", counts_trailing_spaces),
    runner::test("counts_two_words", counts_two_words),
    runner::test("counts_utf8_words", counts_utf8_words),
    runner::test("writes_into_the_scratch_folder", writes_into_the_scratch_folder),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
