#pragma once
// cli_parse's test table: each parse test of catalogue.hpp against the real parse entry.
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "catalogue.hpp"
#include "runner/test.hpp"

namespace cli_parse_tests {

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

inline constexpr auto kTests = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<runner::TestDescriptor, sizeof...(I)>{integration<I>()...};
}(std::make_index_sequence<std::size(catalogue::kEntries)>{});
static_assert(runner::sorted_unique(kTests));
static_assert(std::size(kTests) == 43);

}  // namespace cli_parse_tests
