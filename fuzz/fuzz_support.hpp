#pragma once
// Helpers shared by the fuzz targets: turning input bytes into words and stopping loudly when an
// invariant breaks, so that both libFuzzer and the replay program see a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view{} : std::string_view{reinterpret_cast<const char*>(data), size};
}

// Splits at NUL bytes into at most `max_words` words; the last word keeps any further NULs.
// An empty input is no words at all, so the empty command line is reachable too.
inline std::vector<std::string_view> split_words(std::string_view bytes, std::size_t max_words) {
    std::vector<std::string_view> words;
    if (bytes.empty() || max_words == 0) return words;
    while (words.size() + 1 < max_words) {
        const std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos) break;
        words.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    words.push_back(bytes);
    return words;
}

// A broken invariant: print what broke and abort, which both drivers report as a crash.
[[noreturn]] inline void broken(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
        for (const char c : detail) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
                std::fputc(byte, stderr);
            } else {
                std::fprintf(stderr, "\\x%02x", static_cast<unsigned>(byte));
            }
        }
        std::fputc('\n', stderr);
    }
    std::abort();
}

inline void require(bool condition, const char* what, std::string_view detail = {}) {
    if (!condition) broken(what, detail);
}

}  // namespace fuzz
