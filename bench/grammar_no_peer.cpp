// Stands in for the peer when its library is not installed.
#include "grammar_impls.hpp"

namespace bench {

bool peer_available() { return false; }

cli::Result<cli::Cli> parse_peer(std::span<const std::string_view>) {
    return cli::ParseError{cli::ParseErrorKind::UnexpectedArgument, "not built"};
}

}  // namespace bench
