// The tests that registered themselves while the program started.
#include "registry.hpp"

#include <algorithm>
#include <deque>
#include <string>

#include "one_line.hpp"

namespace runner {
namespace {

struct Registry {
    std::vector<TestDescriptor> tests;
    std::deque<std::string> names;  // names built at run time; a deque never moves them
};

// Built on first use, so registrations from any file's static objects find it ready.
Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

Registration::Registration(const TestDescriptor& test) { registry().tests.push_back(test); }

namespace detail {

CasesRegistration::CasesRegistration(const TestDescriptor& shape, std::size_t rows,
                                     RowLabel label, void (*run)(std::size_t)) {
    Registry& r = registry();
    for (std::size_t row = 0; row < rows; ++row) {
        const std::string& name =
            r.names.emplace_back(std::string(shape.name) + '/' + std::string(label(row)));
        TestDescriptor test = shape;
        test.name = name;
        test.end_col = test.start_col + name.size();
        test.test_function.row_test = run;
        test.test_function.row = row;
        r.tests.push_back(test);
    }
}

// The types of a typed test as written, split at the commas outside brackets.
std::vector<std::string_view> split_types(std::string_view types) {
    std::vector<std::string_view> out;
    int depth = 0;
    std::size_t start = 0;
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        return text;
    };
    for (std::size_t i = 0; i < types.size(); ++i) {
        const char c = types[i];
        if (c == '<' || c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == '>' || c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            out.push_back(trimmed(types.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(trimmed(types.substr(start)));
    return out;
}

TypedRegistration::TypedRegistration(const TestDescriptor& shape, std::string_view types,
                                     std::span<const TestFn> runs) {
    Registry& r = registry();
    std::vector<std::string_view> names = split_types(types);
    // A `<` or `>` used as an operator inside a type could make the split come out wrong; the
    // types are then numbered instead, which still keeps the names apart.
    const bool numbered = names.size() != runs.size();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string label = numbered ? std::to_string(i) : std::string(names[i]);
        const std::string& name = r.names.emplace_back(std::string(shape.name) + '/' + label);
        TestDescriptor test = shape;
        test.name = name;
        test.end_col = test.start_col + name.size();
        test.test_function.test = runs[i];
        r.tests.push_back(test);
    }
}

}  // namespace detail

const std::vector<TestDescriptor>& registered_tests() { return registry().tests; }

std::optional<std::string> gather_tests(std::span<const TestDescriptor> table,
                                        std::vector<TestDescriptor>& out) {
    const std::vector<TestDescriptor>& registered = registered_tests();
    out.assign(table.begin(), table.end());
    if (!registered.empty()) {
        out.insert(out.end(), registered.begin(), registered.end());
        std::stable_sort(out.begin(), out.end(),
                         [](const TestDescriptor& a, const TestDescriptor& b) { return a.name < b.name; });
    }
    auto where = [](const TestDescriptor& t) {
        return one_line(t.source_path) + ':' + std::to_string(t.start_line) + ':' +
               std::to_string(t.start_col);
    };
    // A name is one line of a listing, of a report and of a filter: a control byte in it would
    // split it or show a name that does not exist.
    for (const TestDescriptor& test : out) {
        const bool control = std::any_of(test.name.begin(), test.name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        });
        if (control)
            return "the name of test `" + one_line(test.name) + "` holds a control character (" +
                   where(test) + ")";
    }
    // A table alone keeps its own order; the duplicate search must not change it.
    std::vector<const TestDescriptor*> by_name;
    by_name.reserve(out.size());
    for (const TestDescriptor& test : out) by_name.push_back(&test);
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const TestDescriptor* a, const TestDescriptor* b) { return a->name < b->name; });
    for (std::size_t i = 1; i < by_name.size(); ++i) {
        const TestDescriptor& first = *by_name[i - 1];
        const TestDescriptor& second = *by_name[i];
        if (first.name != second.name) continue;
        return "more than one test is named `" + std::string(first.name) + "` (" + where(first) +
               " and " + where(second) + ")";
    }
    return std::nullopt;
}

}  // namespace runner
