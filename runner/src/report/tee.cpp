/*
 * Forwards each reporter event to two owned reporters, so one run can produce two reports. Events
 * that return a plain output status go through a shared helper, which runs the same call on both
 * and merges the two statuses. The end of the run is handled separately because its result also
 * carries a success flag. An output error in one reporter does not keep the other from receiving
 * that event.
 */
#include "report/tee.hpp"

#include <utility>

namespace runner {
namespace {

// Calls `op` on both reporters, strictly first then second (argument order would be unspecified).
template <typename Op>
IoStatus both(Reporter& first, Reporter& second, Op op) {
    // Both calls are made before either status is examined, so a failure of the first does not
    // leave the second report without the event. If both fail, the first error is returned and the
    // second is dropped.
    IoStatus a = op(first);
    IoStatus b = op(second);
    return a.ok() ? b : a;
}

class TeeReporter final : public Reporter {
public:
    TeeReporter(std::unique_ptr<Reporter> first, std::unique_ptr<Reporter> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    IoStatus on_discovery_start() override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_discovery_start(); });
    }
    IoStatus on_test_discovered(const TestDescriptor& test, std::string_view kind) override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_test_discovered(test, kind); });
    }
    IoStatus on_discovery_finish(const DiscoveryTally& tally) override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_discovery_finish(tally); });
    }
    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_run_start(test_count, shuffle_seed); });
    }
    IoStatus on_test_start(const TestDescriptor& test) override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_test_start(test); });
    }
    IoStatus on_test_timeout(const TestDescriptor& test) override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_test_timeout(test); });
    }
    IoStatus on_test_result(const CompletedTest& test, const RunTally& tally) override {
        return both(*first_, *second_, [&](Reporter& r) { return r.on_test_result(test, tally); });
    }
    // Written out because `both` handles only IoStatus. If the first write succeeds and the second
    // fails, the result holds the second's error together with the first's success flag; the
    // second's flag is never consulted.
    FinishStatus on_run_finish(const RunTally& tally) override {
        FinishStatus first = first_->on_run_finish(tally);
        FinishStatus second = second_->on_run_finish(tally);
        return FinishStatus{first.io.ok() ? std::move(second.io) : std::move(first.io), first.success};
    }

private:
    // Both pointers are dereferenced unchecked on each event, so neither may be null.
    std::unique_ptr<Reporter> first_;
    std::unique_ptr<Reporter> second_;
};

}  // namespace

// Takes ownership of both reporters, which are destroyed with the returned one; whatever they
// borrow, such as their outputs, must live as long.
std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second) {
    return std::make_unique<TeeReporter>(std::move(first), std::move(second));
}

}  // namespace runner
