// One failing test for each kind of check, so that their messages can be compared as a whole.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/test.hpp"

namespace {

enum class Colour : std::uint8_t { Red = 1, Green = 2 };

struct Point {
    int x;
    int y;
    bool operator==(const Point&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << '(' << p.x << ", " << p.y << ')';
}

// Counts how often it is called, to show that a failing check evaluates each side once.
int calls = 0;
int counted(int value) {
    ++calls;
    return value;
}

int parse(const std::string& text) { return std::stoi(text); }

}  // namespace

TESTRUN_TEST(check_bool) {
    const bool ready = false;
    TESTRUN_CHECK(ready);
}

TESTRUN_TEST(check_each_side_once) {
    TESTRUN_CHECK(counted(1) + counted(1) == 3);
}

TESTRUN_TEST(check_enum) { TESTRUN_CHECK(Colour::Red == Colour::Green); }

TESTRUN_TEST(check_equal_function) { runner::check_equal(std::string("two\twords"), "two words"); }

TESTRUN_TEST(check_integers) {
    const int words = 2;
    TESTRUN_CHECK(words >= 3);
}

TESTRUN_TEST(check_nullptr) {
    const int* pointer = nullptr;
    TESTRUN_CHECK(pointer != nullptr);
}

TESTRUN_TEST(check_optional) {
    const std::optional<int> none;
    TESTRUN_CHECK(none == std::optional<int>(4));
}

TESTRUN_TEST(check_range) { TESTRUN_CHECK(std::vector<int>{1, 2} == std::vector<int>{1, 3}); }

TESTRUN_TEST(check_streamed) { TESTRUN_CHECK(Point{1, 2} != Point{1, 2}); }

TESTRUN_TEST(check_strings) {
    const std::string name = "zel";
    TESTRUN_CHECK(name == "zed");
}

TESTRUN_TEST(expect_then_check) {
    TESTRUN_EXPECT(1 + 1 == 3);
    TESTRUN_EXPECT(std::string("a") == "b");
    TESTRUN_CHECK(calls < 0);
    TESTRUN_EXPECT(false);  // not reached
}

TESTRUN_TEST(expect_twice) {
    TESTRUN_EXPECT(parse("12") == 13);
    TESTRUN_EXPECT(parse("5") > 6);
}

TESTRUN_TEST(expect_with_should_fail, .should_fail("parse(\"1\") == 2")) {
    TESTRUN_EXPECT(parse("1") == 2);
}

TESTRUN_TEST(nothrow_threw) { TESTRUN_CHECK_NOTHROW(parse("not a number")); }

TESTRUN_TEST(throws_nothing) { TESTRUN_CHECK_THROWS_AS(parse("12"), std::invalid_argument); }

TESTRUN_TEST(throws_other_type) { TESTRUN_CHECK_THROWS_AS(parse("x"), std::out_of_range); }

// An exception after a failed expectation: both are reported, the expectation first.
TESTRUN_TEST(expect_then_throw) {
    TESTRUN_EXPECT(parse("1") == 2);
    parse("x");
}
