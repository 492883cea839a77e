#include "env.hpp"

#include "platform/process.hpp"

namespace runner {

namespace {

// The one place that asks the process for a variable, so that another platform can swap in its
// own way of reading (and converting) the environment here alone.
std::optional<std::string> variable(const char* name) { return environment_variable(name); }

// Continuation bytes look like 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

Environment Environment::from_process() {
    Environment env;
    env.unstable = variable("TESTRUN_UNSTABLE");
    env.nocapture = variable("TESTRUN_NOCAPTURE");
    env.shuffle = variable("TESTRUN_SHUFFLE");
    env.shuffle_seed = variable("TESTRUN_SHUFFLE_SEED");
    env.time_unit = variable("TESTRUN_TIME_UNIT");
    env.time_integration = variable("TESTRUN_TIME_INTEGRATION");
    env.time_doc = variable("TESTRUN_TIME_DOC");
    env.threads = variable("TESTRUN_THREADS");
    env.min_stack = variable("TESTRUN_MIN_STACK");
    env.backtrace = variable("TESTRUN_BACKTRACE");
    env.term = variable("TERM");
    env.terminfo = variable("TERMINFO");
    env.terminfo_dirs = variable("TERMINFO_DIRS");
    env.msyscon = variable("MSYSCON");
    env.home = variable("HOME");
    if (!env.home) env.home = variable("USERPROFILE");
    env.total_shards = variable("TEST_TOTAL_SHARDS");
    env.shard_index = variable("TEST_SHARD_INDEX");
    env.shard_status_file = variable("TEST_SHARD_STATUS_FILE");
    env.xml_output_file = variable("XML_OUTPUT_FILE");
    env.premature_exit_file = variable("TEST_PREMATURE_EXIT_FILE");
    env.test_filter = variable("TESTBRIDGE_TEST_ONLY");
    return env;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_text(const std::string& value) {
    std::size_t i = 0;
    const std::size_t n = value.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(value[i]);
        if (lead < 0x80U) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80U;  // allowed range of the second byte
        unsigned char high = 0xBFU;
        if (lead >= 0xC2U && lead <= 0xDFU) {
            length = 2;
        } else if (lead >= 0xE0U && lead <= 0xEFU) {
            length = 3;
            if (lead == 0xE0U) low = 0xA0U;   // overlong
            if (lead == 0xEDU) high = 0x9FU;  // surrogates
        } else if (lead >= 0xF0U && lead <= 0xF4U) {
            length = 4;
            if (lead == 0xF0U) low = 0x90U;   // overlong
            if (lead == 0xF4U) high = 0x8FU;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < length) return false;
        const auto second = static_cast<unsigned char>(value[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!is_continuation(static_cast<unsigned char>(value[i + k]))) return false;
        i += length;
    }
    return true;
}

}  // namespace runner
