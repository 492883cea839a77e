#pragma once
// One reporter that hands every event to two others, for a second report beside the console.
#include <memory>

#include "report/reporter.hpp"

namespace runner {

// Each operation goes to `first`, then to `second`, and returns the first output error of the
// two. The success flag of a run is `first`'s.
std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second);

}  // namespace runner
