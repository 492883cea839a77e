// Choosing the reporter for a format.
#include "report/reporters.hpp"

namespace runner {

// Picks the reporter that matches the format and hands it the setup; a value outside the four
// cases falls through to the pretty reporter.
std::unique_ptr<Reporter> make_reporter(Format format, const ReporterSetup& setup) {
    switch (format) {
        case Format::Pretty: return make_pretty_reporter(setup);
        case Format::Terse: return make_terse_reporter(setup);
        case Format::Json: return make_json_reporter(setup);
        case Format::Junit: return make_junit_reporter(setup);
    }
    return make_pretty_reporter(setup);
}

}  // namespace runner
