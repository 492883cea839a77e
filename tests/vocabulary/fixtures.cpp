// Fixtures: what each test's output shows of its fixture's life. Every line a fixture or a body
// writes is compared by the black-box test, which runs these one at a time.
#include <atomic>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/test.hpp"

namespace {

std::atomic<int> g_alive{0};

// Says when it is built and destroyed, and starts every test from the same items.
struct Items {
    std::vector<int> items{1, 2};
    Items() {
        ++g_alive;
        std::cout << "set up\n";
    }
    ~Items() {
        --g_alive;
        std::cout << "torn down\n";
    }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
};

// Members and constructor a derived class alone may use.
class Guarded {
protected:
    Guarded() = default;
    int secret = 7;
    int twice() const { return 2 * secret; }
};

// Its set-up fails, so there is nothing to tear down and the body never runs.
struct FailsToSetUp {
    FailsToSetUp() { throw std::runtime_error("no database"); }
};

}  // namespace

// Both change the items; each must still find the two it started with.
TESTRUN_TEST_F(Items, fresh_first) {
    TESTRUN_CHECK(items == std::vector<int>{1, 2});
    items.push_back(3);
}
TESTRUN_TEST_F(Items, fresh_second) {
    TESTRUN_CHECK(items == std::vector<int>{1, 2});
    items.clear();
}

TESTRUN_TEST_F(Guarded, sees_protected_members) {
    TESTRUN_CHECK(secret == 7);
    TESTRUN_CHECK(twice() == 14);
}

TESTRUN_TEST_F(Items, torn_down_after_a_failed_check) {
    std::cout << "body\n";
    TESTRUN_CHECK(items.size() == 3);
    std::cout << "not reached\n";
}

TESTRUN_TEST_F(Items, torn_down_after_a_failed_expectation) {
    std::cout << "body\n";
    TESTRUN_EXPECT(items.empty());
    std::cout << "went on\n";
}

TESTRUN_TEST_F(Items, torn_down_after_a_throw) {
    std::cout << "body\n";
    throw std::out_of_range("index 5");
}

TESTRUN_TEST_F(Items, torn_down_after_a_skip) {
    std::cout << "body\n";
    runner::skip("not today");
}

TESTRUN_TEST_F(FailsToSetUp, body_skipped_when_set_up_throws) { std::cout << "body\n"; }

// Modifiers follow the name as for TESTRUN_TEST.
TESTRUN_TEST_F(Items, expected_to_fail, .should_fail("items.empty()")) {
    std::cout << "body\n";
    TESTRUN_CHECK(items.empty());
}
TESTRUN_TEST_F(Items, ignored_with_reason, .ignored("slow")) { std::cout << "body\n"; }

// Sorted last: run one at a time after the others, it finds every fixture gone.
TESTRUN_TEST(z_no_fixture_left_alive) { TESTRUN_CHECK(g_alive.load() == 0); }
