#pragma once
// The bodies of the `zel` parse tests. Each takes the parse function it checks, so the same body
// runs against the grammar in cli_parse and against made-up results in catalogue_test.
#include <cstdint>
#include <span>
#include <string_view>

#include "cli/records.hpp"
#include "runner/test.hpp"

namespace catalogue {

// The file every failure position refers to, as the build records it.
inline constexpr std::string_view kSourcePath = CLI_PARSE_SOURCE_PATH;

using ParseFn = cli::Result<cli::Cli> (*)(std::span<const std::string_view> words);
using Body = void (*)(ParseFn parse);

// A failure position, as cli_parse reports it (see the list below on why it is fixed).
constexpr runner::Location at(std::uint32_t line, std::uint32_t column) {
    return runner::Location{kSourcePath, line, column};
}

// Every parse test, once, in name order: its name (which is also its body's name) and the line
// that a listing names for it. The bodies, the catalogue and the program's table all come from
// this list. Each body parses one fixed command line with `parse` and stops through the runner's
// checks, at its own fixed positions, on the first thing that differs.
//
// Those lines and failure positions are fixed values, not places in this repository's files:
// they are part of cli_parse's output, pinned byte for byte by the golden reports, so moving or
// reformatting code here must not change them.
#define CATALOGUE_TESTS(X)                      \
    X(parse_ask_alias, 197)                     \
    X(parse_cleanup_session, 253)               \
    X(parse_cleanup_session_with_id, 264)       \
    X(parse_deliver_alias, 158)                 \
    X(parse_doctor, 80)                         \
    X(parse_doctor_fix, 91)                     \
    X(parse_gsd_setup, 275)                     \
    X(parse_list, 223)                          \
    X(parse_live_amend_signoff, 414)            \
    X(parse_live_clear_psyche, 469)             \
    X(parse_live_commune, 392)                  \
    X(parse_live_commune_no_id, 403)            \
    X(parse_live_context_save, 446)             \
    X(parse_live_list, 383)                     \
    X(parse_live_list_psyches, 437)             \
    X(parse_live_psyche_download, 458)          \
    X(parse_live_pulse_wait, 426)               \
    X(parse_live_revive, 480)                   \
    X(parse_live_revive_period, 492)            \
    X(parse_live_start, 335)                    \
    X(parse_live_start_period, 347)             \
    X(parse_live_stop, 359)                     \
    X(parse_live_stop_all, 371)                 \
    X(parse_poll_all_flags, 52)                 \
    X(parse_poll_minimal, 36)                   \
    X(parse_poll_session_id, 68)                \
    X(parse_reboot, 281)                        \
    X(parse_reboot_without_id, 292)             \
    X(parse_reply_deprecated, 210)              \
    X(parse_ring, 173)                          \
    X(parse_ring_without_from, 185)             \
    X(parse_send, 102)                          \
    X(parse_send_deferred, 144)                 \
    X(parse_send_with_reply_to, 130)            \
    X(parse_send_without_from, 116)             \
    X(parse_session_resume, 327)                \
    X(parse_setup, 12)                          \
    X(parse_setup_with_mode, 24)                \
    X(parse_stash, 303)                         \
    X(parse_stash_with_psyche, 315)             \
    X(parse_stop_all, 241)                      \
    X(parse_stop_id, 229)                       \
    X(reject_unknown_subcommand, 506)

#define CATALOGUE_DECLARE_BODY(name, line) void name(ParseFn parse);
CATALOGUE_TESTS(CATALOGUE_DECLARE_BODY)
#undef CATALOGUE_DECLARE_BODY

// One test: its name, its body and the line a listing names for it.
struct Entry {
    std::string_view name;
    Body body;
    std::uint32_t line;
};

inline constexpr Entry kEntries[] = {
#define CATALOGUE_ENTRY(name, line) {#name, name, line},
    CATALOGUE_TESTS(CATALOGUE_ENTRY)
#undef CATALOGUE_ENTRY
};

}  // namespace catalogue
