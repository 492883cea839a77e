// The parse tests of the `zel` grammar. The bodies live in catalogue.cpp; this file registers
// them with the runner, each against the real parse entry.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "catalogue.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

constexpr catalogue::ParseFn kParse = cli::Cli::parse_arguments;

void parse_ask_alias() { catalogue::parse_ask_alias(kParse); }
void parse_cleanup_session() { catalogue::parse_cleanup_session(kParse); }
void parse_cleanup_session_with_id() { catalogue::parse_cleanup_session_with_id(kParse); }
void parse_deliver_alias() { catalogue::parse_deliver_alias(kParse); }
void parse_doctor() { catalogue::parse_doctor(kParse); }
void parse_doctor_fix() { catalogue::parse_doctor_fix(kParse); }
void parse_gsd_setup() { catalogue::parse_gsd_setup(kParse); }
void parse_list() { catalogue::parse_list(kParse); }
void parse_live_amend_signoff() { catalogue::parse_live_amend_signoff(kParse); }
void parse_live_clear_psyche() { catalogue::parse_live_clear_psyche(kParse); }
void parse_live_commune() { catalogue::parse_live_commune(kParse); }
void parse_live_commune_no_id() { catalogue::parse_live_commune_no_id(kParse); }
void parse_live_context_save() { catalogue::parse_live_context_save(kParse); }
void parse_live_list() { catalogue::parse_live_list(kParse); }
void parse_live_list_psyches() { catalogue::parse_live_list_psyches(kParse); }
void parse_live_psyche_download() { catalogue::parse_live_psyche_download(kParse); }
void parse_live_pulse_wait() { catalogue::parse_live_pulse_wait(kParse); }
void parse_live_revive() { catalogue::parse_live_revive(kParse); }
void parse_live_revive_period() { catalogue::parse_live_revive_period(kParse); }
void parse_live_start() { catalogue::parse_live_start(kParse); }
void parse_live_start_period() { catalogue::parse_live_start_period(kParse); }
void parse_live_stop() { catalogue::parse_live_stop(kParse); }
void parse_live_stop_all() { catalogue::parse_live_stop_all(kParse); }
void parse_poll_all_flags() { catalogue::parse_poll_all_flags(kParse); }
void parse_poll_minimal() { catalogue::parse_poll_minimal(kParse); }
void parse_poll_session_id() { catalogue::parse_poll_session_id(kParse); }
void parse_reboot() { catalogue::parse_reboot(kParse); }
void parse_reboot_without_id() { catalogue::parse_reboot_without_id(kParse); }
void parse_reply_deprecated() { catalogue::parse_reply_deprecated(kParse); }
void parse_ring() { catalogue::parse_ring(kParse); }
void parse_ring_without_from() { catalogue::parse_ring_without_from(kParse); }
void parse_send() { catalogue::parse_send(kParse); }
void parse_send_deferred() { catalogue::parse_send_deferred(kParse); }
void parse_send_with_reply_to() { catalogue::parse_send_with_reply_to(kParse); }
void parse_send_without_from() { catalogue::parse_send_without_from(kParse); }
void parse_session_resume() { catalogue::parse_session_resume(kParse); }
void parse_setup() { catalogue::parse_setup(kParse); }
void parse_setup_with_mode() { catalogue::parse_setup_with_mode(kParse); }
void parse_stash() { catalogue::parse_stash(kParse); }
void parse_stash_with_psyche() { catalogue::parse_stash_with_psyche(kParse); }
void parse_stop_all() { catalogue::parse_stop_all(kParse); }
void parse_stop_id() { catalogue::parse_stop_id(kParse); }
void reject_unknown_subcommand() { catalogue::reject_unknown_subcommand(kParse); }

// Every test is an integration test whose name starts at column 4 of its declaring line.
constexpr runner::TestDescriptor integration(std::string_view name, runner::TestFn fn, std::uint64_t line) {
    return runner::test(name, fn).at(catalogue::kSourcePath, line, 4).of_type(runner::TestType::Integration);
}

constexpr runner::TestDescriptor kTests[] = {
    integration("parse_ask_alias", parse_ask_alias, 197),
    integration("parse_cleanup_session", parse_cleanup_session, 253),
    integration("parse_cleanup_session_with_id", parse_cleanup_session_with_id, 264),
    integration("parse_deliver_alias", parse_deliver_alias, 158),
    integration("parse_doctor", parse_doctor, 80),
    integration("parse_doctor_fix", parse_doctor_fix, 91),
    integration("parse_gsd_setup", parse_gsd_setup, 275),
    integration("parse_list", parse_list, 223),
    integration("parse_live_amend_signoff", parse_live_amend_signoff, 414),
    integration("parse_live_clear_psyche", parse_live_clear_psyche, 469),
    integration("parse_live_commune", parse_live_commune, 392),
    integration("parse_live_commune_no_id", parse_live_commune_no_id, 403),
    integration("parse_live_context_save", parse_live_context_save, 446),
    integration("parse_live_list", parse_live_list, 383),
    integration("parse_live_list_psyches", parse_live_list_psyches, 437),
    integration("parse_live_psyche_download", parse_live_psyche_download, 458),
    integration("parse_live_pulse_wait", parse_live_pulse_wait, 426),
    integration("parse_live_revive", parse_live_revive, 480),
    integration("parse_live_revive_period", parse_live_revive_period, 492),
    integration("parse_live_start", parse_live_start, 335),
    integration("parse_live_start_period", parse_live_start_period, 347),
    integration("parse_live_stop", parse_live_stop, 359),
    integration("parse_live_stop_all", parse_live_stop_all, 371),
    integration("parse_poll_all_flags", parse_poll_all_flags, 52),
    integration("parse_poll_minimal", parse_poll_minimal, 36),
    integration("parse_poll_session_id", parse_poll_session_id, 68),
    integration("parse_reboot", parse_reboot, 281),
    integration("parse_reboot_without_id", parse_reboot_without_id, 292),
    integration("parse_reply_deprecated", parse_reply_deprecated, 210),
    integration("parse_ring", parse_ring, 173),
    integration("parse_ring_without_from", parse_ring_without_from, 185),
    integration("parse_send", parse_send, 102),
    integration("parse_send_deferred", parse_send_deferred, 144),
    integration("parse_send_with_reply_to", parse_send_with_reply_to, 130),
    integration("parse_send_without_from", parse_send_without_from, 116),
    integration("parse_session_resume", parse_session_resume, 327),
    integration("parse_setup", parse_setup, 12),
    integration("parse_setup_with_mode", parse_setup_with_mode, 24),
    integration("parse_stash", parse_stash, 303),
    integration("parse_stash_with_psyche", parse_stash_with_psyche, 315),
    integration("parse_stop_all", parse_stop_all, 241),
    integration("parse_stop_id", parse_stop_id, 229),
    integration("reject_unknown_subcommand", reject_unknown_subcommand, 506),
};
static_assert(runner::sorted_unique(kTests));
static_assert(std::size(kTests) == 43);

}  // namespace

int main(int argc, char** argv) {
    runner::test_main(kTests, argc, argv);
    return 0;
}
