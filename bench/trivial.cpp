// A static hello-world on iostream: what starting any C++ program costs at least.
#include <iostream>

int main() {
    std::cout << "ok\n";
    return 0;
}
