#pragma once
// Where reports go. Every write reports an I/O error instead of stopping the program.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

struct [[nodiscard]] IoStatus {
    std::optional<std::string> error;  // the description of the first failure
    bool ok() const { return !error.has_value(); }
};

inline IoStatus io_ok() { return {}; }

class Output {
public:
    virtual ~Output() = default;
    // Writes all of `bytes` at once and flushes.
    virtual IoStatus write(std::string_view bytes) = 0;
};

// Standard output (binary on every platform: "\n" stays one byte).
std::unique_ptr<Output> make_stdout();
// Writes `bytes` to standard error, waiting while a non-blocking pipe is full; errors are
// ignored, and nothing is allocated, so it serves on the way out of the process too.
void write_stderr_bytes(std::string_view bytes);
// A file created or emptied at `path`; nullptr and the error description when that fails.
std::unique_ptr<Output> make_file_output(const std::string& path, std::string& error);

// Collects everything written, for tests.
class StringOutput final : public Output {
public:
    IoStatus write(std::string_view bytes) override {
        text.append(bytes);
        return io_ok();
    }
    std::string text;
};

}  // namespace runner
