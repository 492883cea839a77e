// A runner program for the hostile black-box tests: output too big for any buffer, ten thousand
// tests, and tests that throw what no test should. Groups share a name prefix so that a filter
// picks one: big_, caught_, many_, throw_.
//
// The table is built at start-up rather than as a constant: ten thousand names are more than a
// compiler wants to evaluate at compile time, and the runner only needs a sorted span.
#include <array>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

constexpr std::string_view kPath = "tests/fixture_hostile.cpp";
constexpr std::size_t kMany = 10000;
// 16384 lines of 64 bytes: exactly 1 MiB per big test.
constexpr std::size_t kBigLines = 16384;
constexpr std::size_t kLineBytes = 64;

runner::Location here(runner::Location where = runner::Location::current()) {
    return {kPath, where.line, where.column};
}

// Line i of a big test: "<name> <i, 8 digits> xxx...x\n", 64 bytes in all. The black-box test
// computes the same bytes.
template <std::size_t Index>
void big() {
    const std::string name = "big_" + std::to_string(Index);
    std::string line;
    for (std::size_t i = 0; i < kBigLines; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%08zu", i);
        line = name + ' ' + number + ' ';
        line.append(kLineBytes - 1 - line.size(), 'x');
        line += '\n';
        std::cout << line;
    }
    runner::fail("wrote 1 MiB, then failed", here());
}

void caught_failure_returns() {
    try {
        runner::fail("caught by the test itself", here());
    } catch (const runner::TestFailure&) {
    }
}

void many() {
    const std::string left = "short";
    const std::string right = "short";
    runner::check(left == right, "left == right", here());
}

void throw_bad_alloc() { throw std::bad_alloc(); }
void throw_int() { throw 7; }
void throw_string() { throw std::string("a thrown string"); }

std::vector<std::string> many_names() {
    std::vector<std::string> names;
    names.reserve(kMany);
    for (std::size_t i = 0; i < kMany; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "many_%05zu", i);
        names.emplace_back(name);
    }
    return names;
}

runner::TestDescriptor declare(std::string_view name, runner::TestFn fn) {
    return runner::test(name, fn).at(kPath, 1, 1);
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<std::string> names = many_names();
    std::vector<runner::TestDescriptor> tests = {
        declare("big_0", big<0>),
        declare("big_1", big<1>),
        declare("big_2", big<2>),
        declare("big_3", big<3>),
        declare("caught_failure_returns", caught_failure_returns),
    };
    for (const std::string& name : names) tests.push_back(declare(name, many));
    tests.push_back(declare("throw_bad_alloc", throw_bad_alloc));
    tests.push_back(declare("throw_int", throw_int));
    tests.push_back(declare("throw_string", throw_string));
    if (!runner::sorted_unique(tests)) return 2;
    runner::test_main(tests, argc, argv);
}
