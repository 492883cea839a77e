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

// A failure position in the test program's source.
constexpr runner::Location at(std::uint32_t line, std::uint32_t column) {
    return runner::Location{kSourcePath, line, column};
}

// Each body parses one fixed command line with `parse` and stops through the runner's checks,
// at its own fixed positions, on the first thing that differs.
void parse_ask_alias(ParseFn parse);
void parse_cleanup_session(ParseFn parse);
void parse_cleanup_session_with_id(ParseFn parse);
void parse_deliver_alias(ParseFn parse);
void parse_doctor(ParseFn parse);
void parse_doctor_fix(ParseFn parse);
void parse_gsd_setup(ParseFn parse);
void parse_list(ParseFn parse);
void parse_live_amend_signoff(ParseFn parse);
void parse_live_clear_psyche(ParseFn parse);
void parse_live_commune(ParseFn parse);
void parse_live_commune_no_id(ParseFn parse);
void parse_live_context_save(ParseFn parse);
void parse_live_list(ParseFn parse);
void parse_live_list_psyches(ParseFn parse);
void parse_live_psyche_download(ParseFn parse);
void parse_live_pulse_wait(ParseFn parse);
void parse_live_revive(ParseFn parse);
void parse_live_revive_period(ParseFn parse);
void parse_live_start(ParseFn parse);
void parse_live_start_period(ParseFn parse);
void parse_live_stop(ParseFn parse);
void parse_live_stop_all(ParseFn parse);
void parse_poll_all_flags(ParseFn parse);
void parse_poll_minimal(ParseFn parse);
void parse_poll_session_id(ParseFn parse);
void parse_reboot(ParseFn parse);
void parse_reboot_without_id(ParseFn parse);
void parse_reply_deprecated(ParseFn parse);
void parse_ring(ParseFn parse);
void parse_ring_without_from(ParseFn parse);
void parse_send(ParseFn parse);
void parse_send_deferred(ParseFn parse);
void parse_send_with_reply_to(ParseFn parse);
void parse_send_without_from(ParseFn parse);
void parse_session_resume(ParseFn parse);
void parse_setup(ParseFn parse);
void parse_setup_with_mode(ParseFn parse);
void parse_stash(ParseFn parse);
void parse_stash_with_psyche(ParseFn parse);
void parse_stop_all(ParseFn parse);
void parse_stop_id(ParseFn parse);
void reject_unknown_subcommand(ParseFn parse);

// Every body with its test's name, in name order.
struct Entry {
    std::string_view name;
    Body body;
};
std::span<const Entry> entries();

}  // namespace catalogue
