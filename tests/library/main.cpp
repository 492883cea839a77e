// A program on the runner as a library user writes one: most tests register themselves from
// other files, one comes from a table, and the extra formats are ordinary options.
#include <chrono>

#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

// A clock that never moves: every time in the reports is zero, so they compare byte for byte.
std::chrono::steady_clock::time_point stopped_clock() { return {}; }

void from_the_table() { runner::check_equal(2 + 2, 4); }

constexpr runner::TestDescriptor kTests[] = {
    runner::test("from_the_table", from_the_table),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace

// A test that registers itself from the file that also holds the table.
TESTRUN_TEST(registered_beside_the_table) { TESTRUN_CHECK(sizeof(kTests) / sizeof(kTests[0]) == 1); }

int main(int argc, char** argv) {
    runner::Settings settings;
    settings.extras_without_unstable = true;
    settings.clock = stopped_clock;
    runner::test_main(kTests, argc, argv, settings);
}
