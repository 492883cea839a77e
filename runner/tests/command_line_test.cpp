// Arguments written for a Windows command line read back as they were, split by the rules the
// child's C runtime applies.
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

// The child's side, after the program name: blanks outside quotes end an argument; backslashes
// are literal unless a quote follows, where each pair gives one and an odd one escapes the quote.
std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool in_quotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t count = 0;
            while (i < line.size() && line[i] == '\\') ++count, ++i;
            if (i < line.size() && line[i] == '"') {
                word.append(count / 2, '\\');
                if (count % 2 == 1)
                    word += '"';
                else
                    in_quotes = !in_quotes;
            } else {
                word.append(count, '\\');
                --i;
            }
            in_word = true;
        } else if (c == '"') {
            in_quotes = !in_quotes;
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !in_quotes) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

struct QuoteCase {
    std::string_view label;
    std::string_view argument;
    std::string_view written;
};

constexpr QuoteCase kQuoteCases[] = {
    {"backslash_before_quote", "a\\\"b", "\"a\\\\\\\"b\""},
    {"blank", "two words", "\"two words\""},
    {"empty", "", "\"\""},
    {"newline", "a\nb", "\"a\nb\""},
    {"path_with_blank_and_trailing_backslash", "C:\\my dir\\", "\"C:\\my dir\\\\\""},
    {"plain", "--exact", "--exact"},
    {"plain_path_keeps_backslashes", "C:\\dir\\", "C:\\dir\\"},
    {"quotes", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"tab", "a\tb", "\"a\tb\""},
    {"test_name", "suite::case/row 1", "\"suite::case/row 1\""},
};

}  // namespace

TESTRUN_TEST_CASES(quote_argument, kQuoteCases, row) {
    const std::string written = runner::quote_argument(row.argument);
    TESTRUN_CHECK(written == row.written);
    // Read back beside other arguments, it is the one argument it was.
    const std::vector<std::string> words = split("x " + written + " y");
    TESTRUN_CHECK(words == (std::vector<std::string>{"x", std::string(row.argument), "y"}));
}

int main(int argc, char** argv) { runner::test_main(argc, argv); }
