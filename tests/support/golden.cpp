#include "golden.hpp"

#include <cstddef>
#include <fstream>
#include <iterator>

#include "runner/test.hpp"

namespace golden {

void check_file(std::string_view name, const std::string& actual) {
    const std::string path = std::string(GOLDEN_DIR) + "/" + std::string(name);
    if (UPDATE_GOLDEN) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        if (!out) runner::fail("cannot write " + path);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) runner::fail("cannot read " + path + " (configure with -DCLI_PARSE_UPDATE_GOLDEN=ON to write it)");
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (actual == expected) return;
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    runner::check_equal(actual, expected, path + " differs at byte " + std::to_string(at));
}

}  // namespace golden
