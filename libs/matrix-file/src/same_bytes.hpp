#pragma once

// Equality of two short byte runs of the same length (element names, mostly), without a call:
// words are compared, the last one overlapping the one before where the length asks for it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace veltrane {

inline bool same_bytes(const char* a, const char* b, std::size_t n) {
    auto word = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    auto half = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (; n > 8; a += 8, b += 8, n -= 8) {
            if (word(a) != word(b)) {
                return false;
            }
        }
        return word(a + n - 8) == word(b + n - 8);
    }
    if (n >= 4) {
        return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
    }
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

} // namespace veltrane
