// A test program on the runner: one test that passes, one that fails on purpose (CTest expects
// it to), and one that is ignored unless asked for.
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

void counts_words() {
    runner::check(count_words("") == 0, "count_words(\"\") == 0");
    runner::check(count_words("  two   words ") == 2, "count_words(\"  two   words \") == 2");
}

// A failing test stops with a message; this one always does.
void fails_on_purpose() {
    int words = count_words("one two");
    if (words != 3) runner::fail("expected 3 words, counted " + std::to_string(words));
}

// Slow, so it runs only with --ignored or --include-ignored.
void counts_a_large_text() {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += "word ";
    runner::check(count_words(text) == 1'000'000, "count_words(text) == 1'000'000");
}

constexpr runner::TestDescriptor kTests[] = {
    runner::test("counts_a_large_text", counts_a_large_text).ignored("slow"),
    runner::test("counts_words", counts_words),
    runner::test("fails_on_purpose", fails_on_purpose),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
