// Floating comparison with a tolerance.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "runner/test.hpp"

namespace runner {

double Approx::tolerance() const noexcept {
    return std::max(absolute_, relative_ * std::fabs(value_));
}

bool Approx::matches(double actual) const noexcept {
    if (actual == value_) return true;
    // An infinite tolerance, or a distance to an infinity, would make every value equal.
    if (!std::isfinite(actual) || !std::isfinite(value_)) return false;
    return std::fabs(actual - value_) <= tolerance();
}

std::ostream& operator<<(std::ostream& out, const Approx& approx) {
    return out << "within " << detail::floating(approx.tolerance()) << " of "
               << detail::floating(approx.value());
}

}  // namespace runner
