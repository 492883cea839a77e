#pragma once
// The test protocol of build-and-test engines that split one test program into shards and run
// each shard as a process of its own. Every piece is read from the environment, once, at start;
// nothing changes when the variables are absent.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "env.hpp"
#include "model/io.hpp"
#include "options.hpp"
#include "select.hpp"

namespace runner {

// This process runs the tests at positions p of the selection with p mod total == index.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t total = 1;
};

// The shard named by TEST_SHARD_INDEX and TEST_TOTAL_SHARDS: none when neither is set, a usage
// error when only one is set, when either is not a number, or when the pair is out of range.
std::variant<std::optional<Shard>, UsageError> decide_shard(const Environment& env);

// Keeps this shard's share of `selection`, in order; the rest counts as filtered out.
void take_shard(Selection& selection, const Shard& shard);

// TESTBRIDGE_TEST_ONLY, when set, is one more filter word, as if it ended the command line.
void add_engine_filter(Options& options, const Environment& env);

// Creates the file at `path` when it is missing (empty), and otherwise sets its modification
// time to now without touching its bytes. A folder at `path` is an error.
IoStatus touch_file(const std::string& path);
// Removes the file at `path`; a missing file is no error.
IoStatus remove_file(const std::string& path);

}  // namespace runner
