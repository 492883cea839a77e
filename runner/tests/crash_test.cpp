// The crash line: which tests it names, in which order, and how it is cut to its buffer.
// One test only, so that no other test of this program is running while it looks.
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/crash.hpp"
#include "runner/main.hpp"
#include "runner/test.hpp"

namespace {

constexpr std::string_view kSelf = "crash_line_names_the_running_tests";

std::string line_of(std::size_t capacity = 4096) {
    std::string buffer(capacity, '\0');
    buffer.resize(runner::crash_line(buffer.data(), buffer.size(), "SIGSEGV (segmentation fault)"));
    return buffer;
}

std::string line_on_another_thread() {
    std::string line;
    std::thread([&] { line = line_of(); }).join();
    return line;
}

void crash_line_names_the_running_tests() {
    const std::string head = "error: the process crashed with SIGSEGV (segmentation fault)";
    const std::string self = " in test " + std::string(kSelf);
    const std::string_view other = "other_test";
    const std::string_view inner = "inner_test";

    struct Case {
        std::string got;
        std::string expect;
    };
    std::vector<Case> cases;
    // The runner has marked this thread as running this test.
    cases.push_back({line_of(), head + self + "\n"});
    cases.push_back({line_on_another_thread(), head + "; running: " + std::string(kSelf) + "\n"});
    cases.push_back({line_of(10), "error: th\n"});
    {
        const runner::RunningTest nested(inner);
        cases.push_back({line_of(), head + " in test inner_test; also running: " + std::string(kSelf) + "\n"});
    }
    cases.push_back({line_of(), head + self + "\n"});  // the outer test again once the scope ends
    {
        // Marks end on the thread that made them, so a helper holds them while this one looks.
        const std::vector<std::string_view> names(1100, other);
        std::promise<void> marked;
        std::promise<void> looked;
        std::thread holder([&] {
            std::vector<std::unique_ptr<runner::RunningTest>> marks;
            for (const std::string_view& name : names)
                marks.push_back(std::make_unique<runner::RunningTest>(name));
            marked.set_value();
            looked.get_future().wait();
            while (!marks.empty()) marks.pop_back();
        });
        marked.get_future().wait();
        // 1024 places: this test takes one, 1023 others are named, 77 counted.
        std::string expect = head + self + "; also running: other_test";
        for (int i = 1; i < 1023; ++i) expect += ", other_test";
        expect += " and 77 more\n";
        cases.push_back({line_of(1 << 16), expect});
        looked.set_value();
        holder.join();
    }
    cases.push_back({line_of(), head + self + "\n"});  // every place given back
    for (const Case& c : cases)
        runner::check_equal(c.got, c.expect);
}

constexpr runner::TestDescriptor kTests[] = {
    runner::test(kSelf, crash_line_names_the_running_tests),
};
static_assert(runner::sorted_unique(kTests));

}  // namespace

int main(int argc, char** argv) { runner::test_main(kTests, argc, argv); }
