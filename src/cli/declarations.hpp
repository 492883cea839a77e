#pragma once
// The static declaration tables behind the command tree.
#include "args/command.hpp"

namespace cli::detail {

inline constexpr std::size_t kTopLevelCount = 28;
inline constexpr std::size_t kLiveCount = 14;

extern const args::Command kTopLevelCommands[kTopLevelCount];
extern const args::Command kLiveCommands[kLiveCount];

}  // namespace cli::detail
