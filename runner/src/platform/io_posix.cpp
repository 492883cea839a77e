// Standard output and log files through plain file descriptors.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "guard.hpp"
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

int posix::write_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full non-blocking pipe is flow control: wait until it takes more.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
                continue;
            }
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void write_stderr_bytes(std::string_view bytes) {
    std::fflush(stderr);
    (void)posix::write_fd(STDERR_FILENO, bytes);
}

namespace {

IoStatus write_all(int fd, std::string_view bytes) {
    if (const int code = posix::write_fd(fd, bytes); code != 0) return IoStatus{posix::error_text(code)};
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
    harden_process();
    return std::make_unique<FdOutput>(STDOUT_FILENO, false);
}

namespace {

// The descriptor, or -1 with errno set. A FIFO without a reader is an error, not a wait.
int open_for_writing(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    if (fd > STDERR_FILENO) return fd;
    // Never in place of a standard descriptor, even where those could not be filled.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

}  // namespace

std::unique_ptr<Output> make_file_output(const std::string& path, std::string& error) {
    const int fd = open_for_writing(path.c_str());
    if (fd < 0) {
        error = posix::error_text(errno);
        return nullptr;
    }
    return std::make_unique<FdOutput>(fd, true);
}

IoStatus replace_file(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return IoStatus{posix::error_text(errno)};
    return io_ok();
}

}  // namespace runner
