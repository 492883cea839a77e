#pragma once
// The grammar implementations that the benchmark sets side by side. Each takes the whole word
// list (the program name first) and builds the same records.
#include <span>
#include <string_view>

#include "cli/records.hpp"

namespace bench {

// Ours: the declared tree, matched and converted.
inline cli::Result<cli::Cli> parse_ours(std::span<const std::string_view> words) {
    return cli::Cli::parse_arguments(words);
}
// A matcher written by hand for these commands: the floor.
cli::Result<cli::Cli> parse_floor(std::span<const std::string_view> words);
// The same grammar declared in a mainstream argument-parsing library, built and parsed per call.
cli::Result<cli::Cli> parse_peer(std::span<const std::string_view> words);
// False when the program was built without that library.
bool peer_available();

}  // namespace bench
