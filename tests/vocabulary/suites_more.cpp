// The suites of suites.cpp opened again from another file.
#include "runner/test.hpp"

TESTRUN_SUITE(parsing) {
    TESTRUN_TEST(from_another_file) {}
    TESTRUN_SUITE(numbers) {
        TESTRUN_TEST(from_another_file) {}
    }
}
