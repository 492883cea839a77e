// Skipping at run time: the tests named skip_* end as ignored; fails_* show what a skip does
// not hide.
#include <iostream>
#include <stdexcept>

#include "runner/test.hpp"

namespace {

bool have_network() { return false; }

void need_network() {
    if (!have_network()) runner::skip("no network");
}

struct NeedsDevice {
    NeedsDevice() { runner::skip("no device"); }
};

}  // namespace

TESTRUN_TEST(runs) { TESTRUN_CHECK(1 + 1 == 2); }

TESTRUN_TEST(skip_with_reason) {
    std::cout << "written before the skip\n";
    need_network();
    std::cout << "not reached\n";
}

TESTRUN_TEST(skip_without_reason) { runner::skip(); }

TESTRUN_TEST_F(NeedsDevice, skip_in_set_up) { std::cout << "not reached\n"; }

// A check of what an expression throws lets the skip through.
TESTRUN_TEST(skip_through_a_check) {
    TESTRUN_CHECK_NOTHROW(runner::skip("inside a check"));
    TESTRUN_CHECK_THROWS_AS(runner::skip("inside a throws check"), std::exception);
}

// Expected to fail, but it never ran to the end.
TESTRUN_TEST(skip_expected_failure, .should_fail()) { runner::skip("later"); }

// A reason with characters every format escapes.
TESTRUN_TEST(skip_odd_reason) { runner::skip("say \"hi\" \\ <now> & tab\there"); }

// Expectations that failed before the skip still fail the test.
TESTRUN_TEST(fails_expectation_then_skip) {
    TESTRUN_EXPECT(1 + 1 == 3);
    runner::skip("too late");
}
