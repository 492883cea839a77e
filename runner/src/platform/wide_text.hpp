#pragma once
// Conversions between the system's UTF-16 and the runner's UTF-8. Portable, so that every
// platform's tests cover them.
#include <cstddef>
#include <string>
#include <string_view>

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

// The inverse of utf16_to_utf8, lone surrogates included; any other invalid sequence becomes
// U+FFFD, one per byte that cannot start a sequence.
inline std::u16string utf8_to_utf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto byte = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        const unsigned lead = byte(i);
        std::size_t length = 0;
        unsigned code = 0;
        unsigned minimum = 0;
        if (lead < 0x80U) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2U && lead <= 0xDFU) {
            length = 2;
            code = lead & 0x1FU;
            minimum = 0x80U;
        } else if (lead >= 0xE0U && lead <= 0xEFU) {
            length = 3;
            code = lead & 0x0FU;
            minimum = 0x800U;
        } else if (lead >= 0xF0U && lead <= 0xF4U) {
            length = 4;
            code = lead & 0x07U;
            minimum = 0x10000U;
        }
        bool valid = length > 0 && n - i >= length;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned next = byte(i + k);
            valid = (next & 0xC0U) == 0x80U;
            code = (code << 6U) | (next & 0x3FU);
        }
        if (!valid || code < minimum || code > 0x10FFFFU) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (code >= 0x10000U) {
            code -= 0x10000U;
            out.push_back(static_cast<char16_t>(0xD800U + (code >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00U + (code & 0x3FFU)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

}  // namespace runner
