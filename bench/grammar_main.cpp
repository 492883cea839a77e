// Times the grammar implementations side by side on the same command lines and counts their
// heap allocations. Prints one JSON line per implementation.
//
//     bench_grammar [ROUNDS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "grammar_cases.hpp"
#include "grammar_impls.hpp"

namespace {
std::atomic<unsigned long long> g_allocations{0};
}

// Every allocation of the program passes through here, so a parse's count is exact.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using ParseFn = cli::Result<cli::Cli> (*)(std::span<const std::string_view>);

struct Impl {
    Impl(const char* n, ParseFn p) : name(n), parse(p) {}
    const char* name;
    ParseFn parse;
    std::size_t passes = 1;  // passes over every case per timed sample
    std::vector<double> ns_per_line;
    double allocations_per_parse = 0;
};

volatile std::size_t g_sink = 0;

void one_pass(ParseFn parse) {
    for (const bench::Words& words : bench::grammar_cases()) {
        const cli::Result<cli::Cli> result = parse(words);
        g_sink = g_sink + (result && result->command ? result->command->value.index() : 100);
    }
}

std::string render(const cli::Result<cli::Cli>& result) {
    if (!result) return "failed";
    return result->command ? cli::debug_text(*result->command) : "no command";
}

// The implementations must agree on every line, or the figures compare different work.
bool agree(const std::vector<Impl>& impls) {
    bool same = true;
    for (const bench::Words& words : bench::grammar_cases()) {
        const std::string expected = render(impls.front().parse(words));
        for (const Impl& impl : impls) {
            const std::string got = render(impl.parse(words));
            if (got != expected) {
                std::fprintf(stderr, "%s disagrees on `%s %s ...`:\n  %s\n  %s\n", impl.name,
                             std::string(words[0]).c_str(), std::string(words[1]).c_str(), got.c_str(),
                             expected.c_str());
                same = false;
            }
        }
    }
    return same;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<Impl> impls;
    impls.push_back(Impl{"ours", bench::parse_ours});
    impls.push_back(Impl{"floor", bench::parse_floor});
    if (bench::peer_available()) impls.push_back(Impl{"peer", bench::parse_peer});
    if (!agree(impls)) return 1;

    const std::size_t lines = bench::grammar_cases().size();
    for (Impl& impl : impls) {
        const unsigned long long before = g_allocations.load();
        one_pass(impl.parse);
        impl.allocations_per_parse = static_cast<double>(g_allocations.load() - before) / static_cast<double>(lines);
        // Enough passes per sample for about 20 ms, so clock reads do not matter.
        const Clock::time_point start = Clock::now();
        std::size_t passes = 0;
        while (Clock::now() - start < std::chrono::milliseconds(20)) {
            one_pass(impl.parse);
            ++passes;
        }
        impl.passes = std::max<std::size_t>(passes, 1);
    }
    // A B C A B C: drift on a shared machine hits every implementation alike.
    for (int round = 0; round < rounds; ++round) {
        for (Impl& impl : impls) {
            const Clock::time_point start = Clock::now();
            for (std::size_t i = 0; i < impl.passes; ++i) one_pass(impl.parse);
            const double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
            impl.ns_per_line.push_back(ns / static_cast<double>(impl.passes * lines));
        }
    }
    for (const Impl& impl : impls)
        std::printf("{\"impl\": \"%s\", \"ns_per_line\": %.1f, \"allocations_per_parse\": %.2f, \"lines\": %zu}\n",
                    impl.name, median(impl.ns_per_line), impl.allocations_per_parse, lines);
    return 0;
}
