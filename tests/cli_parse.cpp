// The parse tests of the `zel` grammar, each run against the real parse entry. The tests, their
// names and their bodies are listed once, in catalogue.hpp; the bodies live in catalogue.cpp.
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "catalogue.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

// The test function of entry I: its body against the grammar.
template <std::size_t I>
void against_the_grammar() {
    catalogue::kEntries[I].body(cli::Cli::parse_arguments);
}

// Every test is an integration test whose name starts at column 4 of its declaring line.
template <std::size_t I>
constexpr runner::TestDescriptor integration() {
    const catalogue::Entry& entry = catalogue::kEntries[I];
    return runner::test(entry.name, against_the_grammar<I>)
        .at(catalogue::kSourcePath, entry.line, 4)
        .of_type(runner::TestType::Integration);
}

constexpr auto kTests = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<runner::TestDescriptor, sizeof...(I)>{integration<I>()...};
}(std::make_index_sequence<std::size(catalogue::kEntries)>{});
static_assert(runner::sorted_unique(kTests));
static_assert(std::size(kTests) == 43);

}  // namespace

int main(int argc, char** argv) {
    runner::test_main(kTests, argc, argv);
    return 0;
}
