// Typed tests: one test per type, named after the type as written.
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "runner/test.hpp"

TESTRUN_TYPED_TEST(integer_width, std::int8_t, std::int32_t, std::int64_t) {
    TESTRUN_CHECK(std::numeric_limits<T>::digits + 1 == 8 * static_cast<int>(sizeof(T)));
}

// Commas inside a type's brackets do not split it.
TESTRUN_TYPED_TEST(starts_empty, std::vector<int>, std::map<int, std::string>, std::string) {
    const T value{};
    TESTRUN_CHECK(value.empty());
}

// Fails for the unsigned type only.
TESTRUN_TYPED_TEST(fails_minus_one_below_zero, int, unsigned, long) {
    TESTRUN_CHECK(static_cast<T>(-1) < static_cast<T>(0));
}
