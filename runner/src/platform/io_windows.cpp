// Standard output and log files through Windows handles, with no newline translation.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "model/io.hpp"
#include "windows.hpp"

namespace runner {
namespace {

// The C runtime starts standard output and standard error in text mode, which would turn every
// "\n" into "\r\n"; switch both before anything is written.
void use_binary_standard_streams() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

const bool kBinaryAtStart = (use_binary_standard_streams(), true);

IoStatus write_all(HANDLE handle, std::string_view bytes) {
    // Bounded pieces: older consoles refuse very large single writes.
    constexpr std::size_t kPiece = 1U << 16U;
    while (!bytes.empty()) {
        const auto size = static_cast<DWORD>(bytes.size() < kPiece ? bytes.size() : kPiece);
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), size, &written, nullptr))
            return IoStatus{windows::error_text(GetLastError())};
        if (written == 0) return IoStatus{windows::error_text(ERROR_WRITE_FAULT)};
        bytes.remove_prefix(written);
    }
    return io_ok();
}

class HandleOutput final : public Output {
public:
    HandleOutput(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
    ~HandleOutput() override {
        if (owned_) CloseHandle(handle_);
    }
    HandleOutput(const HandleOutput&) = delete;
    HandleOutput& operator=(const HandleOutput&) = delete;
    IoStatus write(std::string_view bytes) override { return write_all(handle_, bytes); }

private:
    HANDLE handle_;
    bool owned_;
};

}  // namespace

std::unique_ptr<Output> make_stdout() {
    (void)kBinaryAtStart;
    // Text written through the C streams must come out before what this writes.
    std::fflush(stdout);
    return std::make_unique<HandleOutput>(GetStdHandle(STD_OUTPUT_HANDLE), false);
}

void write_stderr_bytes(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

std::unique_ptr<Output> make_file_output(const std::string& path, std::string& error) {
    const std::wstring wide = windows::to_wide(path);
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windows::error_text(GetLastError());
        return nullptr;
    }
    return std::make_unique<HandleOutput>(handle, true);
}

IoStatus replace_file(const std::string& from, const std::string& to) {
    if (!MoveFileExW(windows::to_wide(from).c_str(), windows::to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return IoStatus{windows::error_text(GetLastError())};
    return io_ok();
}

}  // namespace runner
