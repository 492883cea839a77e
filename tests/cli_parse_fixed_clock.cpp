// cli_parse with a clock that never moves, so that its reports show the same times in every run
// and the black-box tests compare them with golden files byte for byte.
#include <chrono>

#include "cli_parse_tests.hpp"
#include "runner/main.hpp"

namespace {

std::chrono::steady_clock::time_point stopped_clock() { return {}; }

}  // namespace

int main(int argc, char** argv) {
    runner::Settings settings;
    settings.clock = stopped_clock;
    runner::test_main(cli_parse_tests::kTests, argc, argv, settings);
    return 0;
}
