#pragma once

// UTF-8 as the whole program judges and writes it: strict (no overlong forms, no surrogates,
// nothing above U+10FFFF), and helpers for walking text already known to be valid.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane::utf8 {

// Decodes the code point starting at `pos` and advances `pos` past it.
inline char32_t decode_at(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 1; i <= extra && pos + i < text.size(); ++i) {
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // A sequence cut short by the end of the text never moves `pos` past the end.
    pos = std::min(pos + extra + 1, text.size());
    return cp;
}

// Index of the first byte of the code point that ends just before `end`.
inline std::size_t previous_start(std::string_view text, std::size_t end) {
    std::size_t pos = end - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
        --pos;
    }
    return pos;
}

// The code point of the well-formed sequence at `pos`, and its length in bytes in `length`; a
// length of 0 for a malformed or cut-off sequence or an ASCII byte (the caller takes those itself).
inline char32_t decode_checked(std::string_view text, std::size_t pos, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    length = 0;
    std::size_t size;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong
        high = lead == 0xED ? 0x9F : 0xBF; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;  // overlong
        high = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
    } else {
        return 0;
    }
    if (pos + size > text.size() || byte(pos + 1) < low || byte(pos + 1) > high) {
        return 0;
    }
    for (std::size_t k = 1; k < size; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(pos + k) & 0x3F);
    }
    length = size;
    return cp;
}

// Index of the first byte of an invalid UTF-8 sequence, or the size when all of `text` is valid.
std::size_t find_invalid(std::string_view text);

// Writes the UTF-8 bytes of `cp` (one to four) at `out` and gives the end of what it wrote.
inline char* encode(char32_t cp, char* out) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

inline void append(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(encode(cp, bytes) - bytes));
}

} // namespace veltrane::utf8
