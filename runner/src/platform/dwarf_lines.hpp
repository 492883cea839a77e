#pragma once
// Source positions of code addresses, from the DWARF line tables a debug build carries
// (versions 2 to 5). Only reads bytes handed to it; the caller finds the sections in its own
// file format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct SourceLine {
    std::string file;
    std::uint64_t line = 0;
};

class LineTable {
public:
    // `line` is .debug_line; `line_str` and `str` are .debug_line_str and .debug_str, which
    // version 5 tables refer to (empty when absent). Malformed units end the reading quietly.
    static LineTable read(std::string_view line, std::string_view line_str, std::string_view str);

    // The position of the instruction at `address` (as the file's addresses count), if known.
    std::optional<SourceLine> find(std::uint64_t address) const;

private:
    struct Range {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::uint32_t file = 0;  // index into files_
        std::uint64_t line = 0;
    };
    std::vector<std::string> files_;
    std::vector<Range> ranges_;  // sorted by begin
};

}  // namespace runner
