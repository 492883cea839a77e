// The entry of each program here: the self-registered tests of one file, times fixed at zero so
// that the reports compare byte for byte, and the extra formats as ordinary options.
#include <chrono>

#include "runner/main.hpp"

namespace {

std::chrono::steady_clock::time_point stopped_clock() { return {}; }

}  // namespace

int main(int argc, char** argv) {
    runner::Settings settings;
    settings.extras_without_unstable = true;
    settings.clock = stopped_clock;
    runner::test_main(argc, argv, settings);
}
