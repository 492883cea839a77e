// A trivial C++ program: what starting any program costs.
#include <iostream>

int main() {
    std::cout << "ok\n";
    return 0;
}
