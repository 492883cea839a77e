// What a passing check costs beside the plain `if` it replaces: the same loop of comparisons,
// once with `if (!(a == b)) fail(...)` (or, for an expectation, an `if` that records and goes
// on) and once with each kind of check, in alternating rounds.
// Prints one JSON line per kind with its median nanoseconds per comparison.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/test.hpp"

namespace {

constexpr std::size_t kValues = 1024;

// Hides a value from the optimiser, so that no loop folds to a constant.
template <class T>
T opaque(T value) {
    asm volatile("" : "+r"(value));
    return value;
}

using Loop = void (*)(const std::vector<int>&, const std::vector<int>&, std::size_t);

void plain_if(const std::vector<int>& a, const std::vector<int>& b, std::size_t rounds) {
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < kValues; ++i)
            if (!(opaque(a[i]) == b[i])) runner::fail("values differ");
}

// The baseline of a check that goes on after a failure: an `if` that records and continues.
void plain_if_go_on(const std::vector<int>& a, const std::vector<int>& b, std::size_t rounds) {
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < kValues; ++i)
            if (!(opaque(a[i]) == b[i])) runner::expect_failed("values differ");
}

void check_macro(const std::vector<int>& a, const std::vector<int>& b, std::size_t rounds) {
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < kValues; ++i) TESTRUN_CHECK(opaque(a[i]) == b[i]);
}

void expect_macro(const std::vector<int>& a, const std::vector<int>& b, std::size_t rounds) {
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < kValues; ++i) TESTRUN_EXPECT(opaque(a[i]) == b[i]);
}

void check_equal_function(const std::vector<int>& a, const std::vector<int>& b,
                          std::size_t rounds) {
    for (std::size_t r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < kValues; ++i) runner::check_equal(opaque(a[i]), b[i]);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t samples = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 21;
    const std::size_t rounds = 20'000;
    std::vector<int> a(kValues);
    for (std::size_t i = 0; i < kValues; ++i) a[i] = static_cast<int>(i * 7);
    const std::vector<int> b = a;

    struct Kind {
        const char* name;
        Loop loop;
        std::vector<double> ns;
    };
    Kind kinds[] = {{"plain_if", plain_if, {}},
                    {"plain_if_go_on", plain_if_go_on, {}},
                    {"check", check_macro, {}},
                    {"expect", expect_macro, {}},
                    {"check_equal", check_equal_function, {}}};
    for (std::size_t s = 0; s < std::max<std::size_t>(samples, 1); ++s) {
        for (Kind& kind : kinds) {
            const auto start = std::chrono::steady_clock::now();
            kind.loop(a, b, rounds);
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            kind.ns.push_back(took.count() / static_cast<double>(rounds * kValues));
        }
    }
    for (Kind& kind : kinds) {
        std::sort(kind.ns.begin(), kind.ns.end());
        std::printf("{\"impl\": \"%s\", \"ns_per_check\": %.4f}\n", kind.name, kind.ns[kind.ns.size() / 2]);
    }
}
