#pragma once
// Where reports go. Every write reports an I/O error instead of stopping the program.
#include <cstddef>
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
// Moves the file `from` to `to` in one step, replacing a file already there.
IoStatus replace_file(const std::string& from, const std::string& to);

// Passes writes on in batches of at least `batch` bytes; `flush` writes what is left. For a
// listing: it shows no running test, so its lines need not reach the console one by one, and
// a reader is woken once per batch instead of once per line.
class BatchedOutput final : public Output {
public:
    explicit BatchedOutput(Output& target, std::size_t batch = std::size_t{64} << 10)
        : target_(target), batch_(batch) {}
    IoStatus write(std::string_view bytes) override {
        pending_.append(bytes);
        return pending_.size() >= batch_ ? flush() : io_ok();
    }
    IoStatus flush() {
        if (pending_.empty()) return io_ok();
        IoStatus status = target_.write(pending_);
        pending_.clear();
        return status;
    }

private:
    Output& target_;
    std::size_t batch_;
    std::string pending_;
};

}  // namespace runner
