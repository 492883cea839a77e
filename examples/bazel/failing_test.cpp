// A test program on the runner with one test that fails on purpose: its shard fails, and with it
// `bazel test`, which names the target.
#include <string>

#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

void adds_numbers() { runner::check(2 + 2 == 4, "2 + 2 == 4"); }
void fails_on_purpose() { runner::fail("expected 3 words, counted 2"); }
void multiplies_numbers() { runner::check(2 * 3 == 6, "2 * 3 == 6"); }

constexpr runner::TestDescriptor kTests[] = {
    runner::test("adds_numbers", adds_numbers),
    runner::test("fails_on_purpose", fails_on_purpose),
    runner::test("multiplies_numbers", multiplies_numbers),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
