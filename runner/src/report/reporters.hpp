#pragma once
// The four reporters, built by make_reporter.
#include <memory>

#include "report/reporter.hpp"

namespace runner {

std::unique_ptr<Reporter> make_pretty_reporter(const ReporterSetup& setup);
std::unique_ptr<Reporter> make_terse_reporter(const ReporterSetup& setup);
std::unique_ptr<Reporter> make_json_reporter(const ReporterSetup& setup);
std::unique_ptr<Reporter> make_junit_reporter(const ReporterSetup& setup);

}  // namespace runner
