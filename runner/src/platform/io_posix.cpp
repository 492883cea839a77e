// Standard output and log files through plain file descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include "model/io.hpp"
#include "posix.hpp"

namespace runner {

std::string posix::error_text(int code) {
    // strerror_r has two signatures; this picks whichever the C library declares.
    char buffer[256] = {};
    auto pick = [&](auto result) -> std::string {
        if constexpr (std::is_same_v<decltype(result), int>)
            return result == 0 ? std::string(buffer) : "Unknown error " + std::to_string(code);
        else
            return std::string(result);
    };
    std::string text = pick(strerror_r(code, buffer, sizeof buffer));
    return text + " (os error " + std::to_string(code) + ")";
}

namespace {

IoStatus write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoStatus{posix::error_text(errno)};
        }
        if (n == 0) return IoStatus{posix::error_text(EIO)};
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return io_ok();
}

class FdOutput final : public Output {
public:
    FdOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~FdOutput() override {
        if (owned_) ::close(fd_);
    }
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;
    IoStatus write(std::string_view bytes) override { return write_all(fd_, bytes); }

private:
    int fd_;
    bool owned_;
};

}  // namespace

std::unique_ptr<Output> make_stdout() {
    // A closed pipe then shows up as EPIPE, an I/O error, instead of killing the process.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
    return std::make_unique<FdOutput>(STDOUT_FILENO, false);
}

std::unique_ptr<Output> make_file_output(const std::string& path, std::string& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = posix::error_text(errno);
        return nullptr;
    }
    return std::make_unique<FdOutput>(fd, true);
}

}  // namespace runner
