// The help of the root and of `live`, byte for byte against the golden files. Built with
// CLI_PARSE_UPDATE_GOLDEN=ON, the test rewrites the files instead.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/records.hpp"
#include "golden.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"


namespace {

using cli::Cli;
using cli::ParseErrorKind;

// Help comes back through the parser's error channel, so a successful parse counts as a failure
// and the text is taken from the error's message. Checking the kind first keeps an ordinary parse
// error from passing as help. This relies on runner::fail not returning, since error() is valid
// only when there is no record.
std::string help_of(std::initializer_list<std::string_view> words, ParseErrorKind kind) {
    const auto result = Cli::parse_arguments(words);
    if (result) runner::fail("expected help, got a record");
    if (result.error().kind != kind) {
        runner::fail("expected " + std::string(cli::kind_name(kind)) + ", got " + cli::debug_text(result.error()));
    }
    return result.error().message;
}

void root_help_matches_golden() {
    const std::string help = help_of({"zel", "--help"}, ParseErrorKind::HelpRequested);
    golden::check_file("help_root.txt", help);
    // Every way of asking shows the same text.
    if (help_of({"zel", "-h"}, ParseErrorKind::HelpRequested) != help) runner::fail("-h shows another help");
    if (help_of({"zel", "help"}, ParseErrorKind::HelpRequested) != help) runner::fail("`help` shows another help");
    // A line without a command has its own kind, HelpOnEmpty, yet must carry the same bytes as the
    // baseline.
    if (help_of({"zel"}, ParseErrorKind::HelpOnEmpty) != help) runner::fail("an empty line shows another help");
}

void live_help_matches_golden() {
    // Here the bare `live` is the baseline; it counts as empty because no sub-command follows.
    const std::string help = help_of({"zel", "live"}, ParseErrorKind::HelpOnEmpty);
    golden::check_file("help_live.txt", help);
    if (help_of({"zel", "live", "--help"}, ParseErrorKind::HelpRequested) != help) {
        runner::fail("live --help shows another help");
    }
}

// The words that begin the lines of a help text.
std::vector<std::string> first_words(const std::string& help) {
    std::vector<std::string> words;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        // Extraction skips leading blanks, so a row such as "  send  text" yields "send"; a blank
        // line yields no word and is dropped.
        if (std::string word; fields >> word) words.push_back(word);
    }
    return words;
}

bool lists(const std::vector<std::string>& words, std::string_view name) {
    for (const std::string& w : words) {
        if (w == name) return true;
    }
    return false;
}

void root_help_lists_only_visible_commands() {
    const std::vector<std::string> words = first_words(help_of({"zel", "--help"}, ParseErrorKind::HelpRequested));
    // The expected names come from the command tree itself, so a command added there is checked
    // without an edit here.
    const args::Command root = Cli::build_command();
    for (const args::Command& command : root.subcommands) {
        const bool listed = lists(words, command.name);
        if (command.hidden && listed) runner::fail("the root help lists the hidden " + std::string(command.name));
        if (!command.hidden && !listed) runner::fail("the root help leaves out " + std::string(command.name));
    }
    // Aliases are spelled out by hand; a new one is covered only once it is added here.
    for (std::string_view alias : {"deliver", "ask"}) {
        if (lists(words, alias)) runner::fail("the root help lists the alias " + std::string(alias));
    }
}

}  // namespace

constexpr runner::TestDescriptor kTests[] = {
    runner::test("live_help_matches_golden", live_help_matches_golden),
    runner::test("root_help_lists_only_visible_commands", root_help_lists_only_visible_commands),
    runner::test("root_help_matches_golden", root_help_matches_golden),
};
// Checked at compile time: "root_help_lists..." goes before "root_help_matches..." because 'l'
// sorts before 'm'. A repeated or misplaced entry stops the build.
static_assert(runner::sorted_unique(kTests));

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
