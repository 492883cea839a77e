// The parse tests of the `zel` grammar, each run against the real parse entry. The tests, their
// names and their bodies are listed once, in catalogue.hpp; the bodies live in catalogue.cpp.
#include "cli_parse_tests.hpp"
#include "runner/main.hpp"

int main(int argc, char** argv) {
    runner::test_main(cli_parse_tests::kTests, argc, argv);
    return 0;
}
