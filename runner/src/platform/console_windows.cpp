// The Windows console: the terminal test and colours as console text attributes.
#include <cstdio>
#include <string>
#include <vector>

#include "console.hpp"
#include "console_rules.hpp"
#include "windows.hpp"

namespace runner {
namespace {

// The pipe's name, as the system reports it; empty when it says nothing.
std::u16string pipe_name(HANDLE handle) {
    // FILE_NAME_INFO holds a length in bytes followed by that many bytes of UTF-16.
    std::vector<DWORD> buffer((sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)) / sizeof(DWORD) + 1);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, size)) return {};
    const std::size_t capacity = (size - offsetof(FILE_NAME_INFO, FileName)) / sizeof(WCHAR);
    std::size_t length = info->FileNameLength / sizeof(WCHAR);
    if (length > capacity) length = capacity;
    std::u16string name(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(info->FileName[i]);
    return name;
}

// Colours as text attributes of standard output; the attributes found at creation come back
// on reset. The console may refuse any call (output redirected, no console): that is ignored.
class ConsoleTerminal final : public Terminal {
public:
    ConsoleTerminal() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
            GetConsoleScreenBufferInfo(handle_, &info)) {
            foreground_ = static_cast<std::uint16_t>(info.wAttributes & 0x0FU);
            background_ = static_cast<std::uint16_t>((info.wAttributes >> 4U) & 0x0FU);
        }
    }

    IoStatus set_foreground(Output&, Colour colour) override {
        // Text already written must appear in the colour it was written in.
        std::fflush(stdout);
        const auto bits = console_colour_bits(static_cast<unsigned>(colour));
        SetConsoleTextAttribute(handle_, console_attribute(bits, background_));
        return io_ok();
    }

    IoStatus reset(Output&) override {
        std::fflush(stdout);
        SetConsoleTextAttribute(handle_, console_attribute(foreground_, background_));
        return io_ok();
    }

private:
    HANDLE handle_;
    std::uint16_t foreground_ = 7;  // white on black unless the console says otherwise
    std::uint16_t background_ = 0;
};

}  // namespace

bool stdout_is_terminal() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) return true;
    // A terminal emulator of msys or cygwin hands its programs a named pipe instead.
    return GetFileType(handle) == FILE_TYPE_PIPE && is_terminal_pipe_name(pipe_name(handle));
}

std::unique_ptr<Terminal> make_console_terminal() { return std::make_unique<ConsoleTerminal>(); }

}  // namespace runner
