#pragma once
// Conversions between the system's UTF-16 and the runner's UTF-8. Portable, so that every
// platform's tests cover them.
#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace runner {

// A lone surrogate keeps its three-byte form (ED A0..BF xx), which is not valid UTF-8, so a
// value the system could not hold as text is still seen as not text.
inline std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned code = units[i];
        const bool high = code >= 0xD800U && code <= 0xDBFFU;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00U && units[i + 1] <= 0xDFFFU) {
            code = 0x10000U + ((code - 0xD800U) << 10U) + (units[i + 1] - 0xDC00U);
            ++i;
        }
        if (code < 0x80U) {
            put(code);
        } else if (code < 0x800U) {
            put(0xC0U | (code >> 6U));
            put(0x80U | (code & 0x3FU));
        } else if (code < 0x10000U) {
            put(0xE0U | (code >> 12U));
            put(0x80U | ((code >> 6U) & 0x3FU));
            put(0x80U | (code & 0x3FU));
        } else {
            put(0xF0U | (code >> 18U));
            put(0x80U | ((code >> 12U) & 0x3FU));
            put(0x80U | ((code >> 6U) & 0x3FU));
            put(0x80U | (code & 0x3FU));
        }
    }
    return out;
}

// The three-byte form of a lone surrogate (ED A0..BF xx), which strict UTF-8 rejects but
// utf16_to_utf8 writes; anything else is not valid here.
inline text::Decoded decode_surrogate(std::string_view bytes, std::size_t at) {
    if (bytes.size() - at < 3) return {};
    const auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + k])); };
    if (byte(0) != 0xEDU || byte(1) < 0xA0U || byte(1) > 0xBFU || (byte(2) & 0xC0U) != 0x80U) return {};
    return {static_cast<char32_t>(0xD000U | ((byte(1) & 0x3FU) << 6U) | (byte(2) & 0x3FU)), 3, true};
}

// The inverse of utf16_to_utf8, lone surrogates included; any other invalid sequence becomes
// U+FFFD, one per byte that cannot start a sequence.
inline std::u16string utf8_to_utf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        text::Decoded d = text::decode_utf8(bytes, i);
        if (!d.valid) d = decode_surrogate(bytes, i);
        if (!d.valid) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        auto code = static_cast<unsigned>(d.code_point);
        if (code >= 0x10000U) {
            code -= 0x10000U;
            out.push_back(static_cast<char16_t>(0xD800U + (code >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00U + (code & 0x3FFU)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += d.length;
    }
    return out;
}

}  // namespace runner
