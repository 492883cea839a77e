/*
 * Builds a fixed table of tokenised command lines once and hands it out by reference. The
 * benchmark walks it first to compare the implementations' results, then to count allocations and
 * to time them, so each parser sees the same lines in the same order. The program name is word 0
 * and the command is word 1; the mismatch report reads both by index, so a line needs at least two
 * words. `foobar` names no command, which puts a failing parse into the figures as well.
 */
#pragma once
// The command lines every grammar implementation is timed on: the parse-test catalogue's lists,
// then a few long ones that exercise every kind of argument.
#include <span>
#include <string_view>
#include <vector>

namespace bench {

using Words = std::vector<std::string_view>;

// The words are views of string literals, so they stay valid for the whole run. Both per-line
// figures divide by this table's size, so adding or removing a line shifts the averages and makes
// them incomparable with earlier runs.
inline const std::vector<Words>& grammar_cases() {
    // The vectors are allocated on the first call. The benchmark makes that call while checking
    // agreement, before it reads its allocation counter, so the table's own storage is not charged
    // to a parse.
    static const std::vector<Words> kCases = {
        {"zel", "setup", "testid"},
        {"zel", "setup", "testid", "wait"},
        {"zel", "poll", "myid"},
        {"zel", "poll", "myid", "listen", "--setup", "--live", "--psyche"},
        {"zel", "poll", "myid", "--session-id", "abc-123-uuid"},
        {"zel", "doctor"},
        {"zel", "doctor", "--fix"},
        {"zel", "send", "target", "from"},
        {"zel", "send", "target"},
        {"zel", "send", "target", "--reply-to", "myid"},
        {"zel", "send", "target", "from", "--deferred"},
        {"zel", "deliver", "target", "from"},
        {"zel", "ring", "target", "from"},
        {"zel", "ring", "target"},
        {"zel", "ask", "target", "from"},
        {"zel", "reply", "sender", "myid"},
        {"zel", "list"},
        {"zel", "stop", "myid"},
        {"zel", "stop", "--all"},
        {"zel", "cleanup-session"},
        {"zel", "cleanup-session", "sess123"},
        {"zel", "gsd-setup"},
        {"zel", "reboot", "myid"},
        {"zel", "reboot"},
        {"zel", "stash", "myid"},
        {"zel", "stash", "myid", "has_psyche"},
        {"zel", "session-resume"},
        {"zel", "live", "start", "waffle"},
        {"zel", "live", "start", "waffle", "--period", "600"},
        {"zel", "live", "stop", "myid"},
        {"zel", "live", "stop", "--all"},
        {"zel", "live", "list"},
        {"zel", "live", "commune", "selfid"},
        {"zel", "live", "commune"},
        {"zel", "live", "amend-signoff", "doyle", "extra", "work", "done"},
        {"zel", "live", "pulse-wait", "120"},
        {"zel", "live", "list-psyches"},
        {"zel", "live", "context-save", "selfid", "summary", "text"},
        {"zel", "live", "psyche-download", "selfid"},
        {"zel", "live", "clear-psyche", "selfid"},
        {"zel", "live", "revive", "myid"},
        {"zel", "live", "revive", "myid", "--period", "300"},
        {"zel", "foobar"},
        // Long lines: every option of poll, long word lists, integer positionals, a short option.
        {"zel", "poll", "myid", "listen", "--setup", "--live", "--psyche", "--timeout", "900",
         "--session-id", "abc-123-uuid", "--pulse-interval", "30"},
        {"zel", "live", "timed-pulse", "myid", "600", "check", "the", "build", "again", "after",
         "lunch", "and", "then", "report", "every", "failure", "to", "the", "team", "with", "the",
         "whole", "log", "attached", "so", "nobody", "has", "to", "repeat", "it"},
        {"zel", "live", "context-save", "selfid", "we", "moved", "the", "parser", "to", "static",
         "tables", "and", "the", "runner", "now", "names", "each", "thread", "after", "its",
         "test", "while", "results", "arrive", "in", "completion", "order"},
        {"zel", "_psyche-wrapper", "selfid", "3600", "7", "session-name"},
        {"zel", "live", "signoff", "myid", "has_psyche", "-m", "final words"},
    };
    return kCases;
}

}  // namespace bench
