#pragma once
// The one place that includes <windows.h>, with the text conversions and the stack walk the
// Windows files share.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "wide_text.hpp"

namespace runner::windows {

// Names the code at `offset` into the module at `path`; empty when it cannot.
using FrameNamer = std::string (*)(const std::wstring& path, std::uint64_t offset);

// The stack of whoever calls this, one frame a line ("  N: " and the frame), the caller first.
// A frame is what `name` says of it, else its module's file name and the offset into it, else its
// bare address. Every frame but the first is named by its return address less one, which lies
// inside the call.
std::string stack_trace(FrameNamer name);

inline std::wstring to_wide(std::string_view text) {
    const std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string from_wide(const wchar_t* text, std::size_t length) {
    std::u16string units(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) units[i] = static_cast<char16_t>(text[i]);
    return utf16_to_utf8(units);
}

inline std::string from_wide(const wchar_t* text) { return from_wide(text, std::wcslen(text)); }

// The system's description of `code` on one line, then " (os error N)".
inline std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer ? from_wide(buffer, length) : std::string();
    if (buffer) LocalFree(buffer);
    // Messages end in "\r\n" and some span lines; reports carry no carriage return.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty()) text = "Unknown error";
    return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace runner::windows
