#include "report/tee.hpp"

#include <utility>

namespace runner {
namespace {

IoStatus first_error(IoStatus a, IoStatus b) { return a.ok() ? b : a; }

class TeeReporter final : public Reporter {
public:
    TeeReporter(std::unique_ptr<Reporter> first, std::unique_ptr<Reporter> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    IoStatus on_discovery_start() override {
        return first_error(first_->on_discovery_start(), second_->on_discovery_start());
    }
    IoStatus on_test_discovered(const TestDescriptor& test, std::string_view kind) override {
        return first_error(first_->on_test_discovered(test, kind),
                           second_->on_test_discovered(test, kind));
    }
    IoStatus on_discovery_finish(const DiscoveryTally& tally) override {
        return first_error(first_->on_discovery_finish(tally), second_->on_discovery_finish(tally));
    }
    IoStatus on_run_start(std::uint64_t test_count,
                          std::optional<std::uint64_t> shuffle_seed) override {
        return first_error(first_->on_run_start(test_count, shuffle_seed),
                           second_->on_run_start(test_count, shuffle_seed));
    }
    IoStatus on_test_start(const TestDescriptor& test) override {
        return first_error(first_->on_test_start(test), second_->on_test_start(test));
    }
    IoStatus on_test_timeout(const TestDescriptor& test) override {
        return first_error(first_->on_test_timeout(test), second_->on_test_timeout(test));
    }
    IoStatus on_test_result(const CompletedTest& test, const RunTally& tally) override {
        return first_error(first_->on_test_result(test, tally),
                           second_->on_test_result(test, tally));
    }
    FinishStatus on_run_finish(const RunTally& tally) override {
        FinishStatus first = first_->on_run_finish(tally);
        FinishStatus second = second_->on_run_finish(tally);
        return FinishStatus{first_error(std::move(first.io), std::move(second.io)), first.success};
    }

private:
    std::unique_ptr<Reporter> first_;
    std::unique_ptr<Reporter> second_;
};

}  // namespace

std::unique_ptr<Reporter> make_tee_reporter(std::unique_ptr<Reporter> first,
                                            std::unique_ptr<Reporter> second) {
    return std::make_unique<TeeReporter>(std::move(first), std::move(second));
}

}  // namespace runner
