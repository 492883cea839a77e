#pragma once
// Our tests' one comparison with a file of tests/golden.
#include <string>
#include <string_view>

namespace golden {

// Stops the test unless `actual` equals the golden file `name` byte for byte, showing where they
// part and both texts. In a build configured with CLI_PARSE_UPDATE_GOLDEN=ON it writes `actual` to
// the file instead.
void check_file(std::string_view name, const std::string& actual);

}  // namespace golden
