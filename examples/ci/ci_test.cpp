// ci_test.cpp: what a CI job gets from the runner under CTest: a JUnit file per test with its
// time and failure message, and a hung test named instead of killed.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runner/main.hpp"
#include "runner/test.hpp"

TESTRUN_TEST(adds) { TESTRUN_CHECK(2 + 2 == 4); }

// Its JUnit file shows how long it took.
TESTRUN_TEST(takes_a_while) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// Waits for a wake-up that never comes, as a deadlocked test does.
TESTRUN_TEST(waits_forever) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    never.wait(lock, [] { return false; });
}

int main(int argc, char** argv) {
    runner::Settings settings;
    settings.extras_without_unstable = true;
    runner::test_main(argc, argv, settings);
}
