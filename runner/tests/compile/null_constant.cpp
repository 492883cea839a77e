// A pointer in a check compares with a null pointer constant, as in plain C++, and with no other
// integer: that would compare an address with a number.
#include "runner/test.hpp"

void compares(const int* pointer, int number) {
    TESTRUN_CHECK(pointer != 0);
#if defined(POINTER_AND_NUMBER)
    TESTRUN_CHECK(pointer != number);
#elif defined(POINTER_AND_ONE)
    TESTRUN_CHECK(pointer != 1);
#endif
    static_cast<void>(number);
}
