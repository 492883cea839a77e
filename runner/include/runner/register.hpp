#pragma once
// Tests that register themselves, in any number of source files:
//
//     TESTRUN_TEST(parses_a_number) { TESTRUN_CHECK(std::stoi("42") == 42); }
//     TESTRUN_TEST(slow_sum, .ignored("slow")) { ... }
//
// and one test per row of a table, each named `name/label`:
//
//     struct Case { std::string_view label; std::string_view text; int words; };
//     constexpr Case kCases[] = {{"empty", "", 0}, {"two", "two words", 2}};
//     TESTRUN_TEST_CASES(counts_words, kCases, c) {
//         TESTRUN_CHECK(count_words(c.text) == c.words);
//     }
//
// `runner::test_main(argc, argv)` (runner/main.hpp) runs them sorted by name. Included by
// runner/test.hpp; not meant to be included alone.
#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace runner {

// Adds a test to those the runner's entry runs, when a static object of this type is built.
struct Registration {
    explicit Registration(const TestDescriptor& test);
};

namespace detail {

using RowLabel = std::string_view (*)(std::size_t row);

// Adds one test per row: `shape` with the name `shape.name + "/" + label(row)` and `run(row)`
// as its body.
struct CasesRegistration {
    CasesRegistration(const TestDescriptor& shape, std::size_t rows, RowLabel label,
                      void (*run)(std::size_t));
};

template <class Rows>
using row_type = std::remove_cvref_t<decltype(*std::data(std::declval<Rows&>()))>;

}  // namespace detail
}  // namespace runner

#define TESTRUN_DETAIL_CAT2(a, b) a##b
#define TESTRUN_DETAIL_CAT(a, b) TESTRUN_DETAIL_CAT2(a, b)

// A test named `name`, with the body that follows. Modifiers of runner::test, such as
// `.ignored("reason")`, `.should_fail("text")` or `.of_type(runner::TestType::Integration)`,
// may follow the name.
#define TESTRUN_TEST(name, ...)                                                                   \
    static void TESTRUN_DETAIL_CAT(testrun_test_, name)();                                        \
    [[maybe_unused]] static const ::runner::Registration TESTRUN_DETAIL_CAT(                      \
        testrun_registration_, name){                                                             \
        ::runner::test(#name, &TESTRUN_DETAIL_CAT(testrun_test_, name)) __VA_ARGS__};             \
    static void TESTRUN_DETAIL_CAT(testrun_test_, name)()

// One test per element of `rows` (an array or a contiguous container with static storage whose
// elements have a `label` convertible to std::string_view), named `name/label`; the body that
// follows sees the element as a const reference under the name given as `row`. Modifiers may
// follow `row`.
#define TESTRUN_TEST_CASES(name, rows, row, ...)                                                  \
    static void TESTRUN_DETAIL_CAT(testrun_cases_, name)(                                         \
        const ::runner::detail::row_type<decltype(rows)>& row);                                   \
    [[maybe_unused]] static const ::runner::detail::CasesRegistration TESTRUN_DETAIL_CAT(         \
        testrun_registration_, name){                                                             \
        ::runner::test(#name, nullptr) __VA_ARGS__, std::size(rows),                              \
        [](std::size_t i) { return std::string_view(std::data(rows)[i].label); },                 \
        [](std::size_t i) { TESTRUN_DETAIL_CAT(testrun_cases_, name)(std::data(rows)[i]); }};     \
    static void TESTRUN_DETAIL_CAT(testrun_cases_, name)(                                         \
        [[maybe_unused]] const ::runner::detail::row_type<decltype(rows)>& row)
