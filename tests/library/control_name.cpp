// Table cases whose labels are taken from data, one of them with a line feed: the test's name
// would split every listing line that shows it, so the program must stop before running anything.
#include <string_view>

#include "runner/test.hpp"

namespace {

struct Line {
    std::string_view label;
};
constexpr Line kLines[] = {{"plain"}, {"two\nlines"}};

}  // namespace

TESTRUN_TEST_CASES(lines, kLines, row) { TESTRUN_CHECK(!row.label.empty()); }
