// Sections: each test writes where each pass of its body went, and the black-box test compares
// those traces; the tests named fails_* show how a failure names its section.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/test.hpp"

namespace {

void say(const char* what) { std::cout << what << '\n'; }

struct Counted {
    Counted() { say("set up"); }
    ~Counted() { say("torn down"); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

}  // namespace

TESTRUN_TEST(without_sections) { say("top"); }

TESTRUN_TEST(flat) {
    say("top");
    TESTRUN_SECTION("a") { say("a"); }
    TESTRUN_SECTION("b") { say("b"); }
    say("middle");
    TESTRUN_SECTION("c") { say("c"); }
    say("end");
}

TESTRUN_TEST(nested) {
    say("top");
    TESTRUN_SECTION("a") {
        say("a");
        TESTRUN_SECTION("a1") { say("a1"); }
        TESTRUN_SECTION("a2") {
            say("a2");
            TESTRUN_SECTION("a2x") { say("a2x"); }
            TESTRUN_SECTION("a2y") { say("a2y"); }
        }
    }
    TESTRUN_SECTION("b") { say("b"); }
}

// Names made at run time, in a loop: one pass each.
TESTRUN_TEST(named_in_a_loop) {
    say("top");
    for (int i = 0; i < 3; ++i)
        TESTRUN_SECTION("n" + std::to_string(i)) { std::cout << 'n' << i << '\n'; }
}

// Every section starts from the same set-up, whatever the one before it did.
TESTRUN_TEST(same_set_up) {
    std::vector<int> items{1, 2};
    TESTRUN_SECTION("push") {
        items.push_back(3);
        TESTRUN_CHECK(items.size() == 3);
    }
    TESTRUN_SECTION("clear") {
        TESTRUN_CHECK(items.size() == 2);
        items.clear();
    }
    TESTRUN_SECTION("as_built") { TESTRUN_CHECK(items == std::vector<int>{1, 2}); }
}

// A fixture is built afresh for every pass.
TESTRUN_TEST_F(Counted, fixture_per_pass) {
    TESTRUN_SECTION("a") { say("a"); }
    TESTRUN_SECTION("b") { say("b"); }
}

TESTRUN_TEST(skipped_in_a_section) {
    say("top");
    TESTRUN_SECTION("a") { say("a"); }
    TESTRUN_SECTION("b") { runner::skip("b is not ready"); }
    TESTRUN_SECTION("c") { say("c"); }
}

// A check that stops ends the test: the sections after it do not run.
TESTRUN_TEST(fails_check_stops) {
    say("top");
    TESTRUN_SECTION("a") { say("a"); }
    TESTRUN_SECTION("b") {
        TESTRUN_SECTION("b1") {
            const int size = 2;
            TESTRUN_CHECK(size == 3);
        }
    }
    TESTRUN_SECTION("c") { say("c"); }
}

// A failed expectation lets the test go on, through the other sections.
TESTRUN_TEST(fails_expect_goes_on) {
    say("top");
    TESTRUN_SECTION("a") { TESTRUN_EXPECT(1 + 1 == 3); }
    TESTRUN_SECTION("b") { say("b"); }
    TESTRUN_EXPECT(2 + 2 == 5);  // outside every section: no section line
}

// An exception that leaves a section names it too.
TESTRUN_TEST(fails_throw_in_section) {
    say("top");
    TESTRUN_SECTION("outer") {
        TESTRUN_SECTION("inner") { throw std::runtime_error("disk full"); }
    }
}
