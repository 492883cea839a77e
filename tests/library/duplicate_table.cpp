// A registered test named like the one in main.cpp's table.
#include "runner/test.hpp"

TESTRUN_TEST(from_the_table) {}
