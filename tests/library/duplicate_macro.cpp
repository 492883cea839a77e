// A second test named like one in cases.cpp: the program must stop before running anything.
#include "runner/test.hpp"

TESTRUN_TEST(passes_every_check) {}
