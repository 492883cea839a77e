#pragma once
// Running a test once per innermost section, and naming the section a failure happened in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// One test's passes through its sections. While it lives, the sections this thread enters
// belong to it.
class SectionRun {
public:
    SectionRun();
    ~SectionRun();
    SectionRun(const SectionRun&) = delete;
    SectionRun& operator=(const SectionRun&) = delete;

    // Calls `body` once from the top for each innermost section it holds (once when it holds
    // none). What stops `body` stops the passes and leaves here.
    template <class F>
    void run(F&& body) {
        do {
            begin_pass();
            body();
        } while (end_pass());
    }

    // Ends `message` with the section line of the section an exception last left, if any.
    void note_escape(std::string& message) const;

    bool enter(std::string_view name);
    void leave(bool unwinding);
    // "outer / inner" for the sections entered now; empty outside them.
    std::string path() const;

private:
    struct Node {
        std::string name;
        std::size_t parent = 0;
        std::vector<std::size_t> children;
        bool done = false;
        bool entered_child = false;  // in this pass; its other children wait for a later one
    };

    void begin_pass();
    bool end_pass();  // true when another pass is due
    bool all_done(const Node& node) const;

    std::vector<Node> nodes_;  // nodes_[0] is the test body itself, once it has a section
    std::size_t current_ = 0;
    bool progressed_ = false;
    std::optional<std::string> escaped_;
    SectionRun* previous_;
};

// The hook for failure messages: ends `message` with "\nsection: " and the path of the sections
// this thread is in; leaves it alone outside sections.
void append_section_line(std::string& message);

}  // namespace runner
