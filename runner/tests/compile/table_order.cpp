// A table checked at compile time: sorted (compiles), out of order, or with a name twice.
#include "runner/test.hpp"

namespace {

void body() {}

constexpr runner::TestDescriptor kTests[] = {
    runner::test("alpha", body),
#if defined(TABLE_DUPLICATE)
    runner::test("alpha", body),
#elif defined(TABLE_UNSORTED)
    runner::test("+early", body),
#endif
    runner::test("beta", body),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace
