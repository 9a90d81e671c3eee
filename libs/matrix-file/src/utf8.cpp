/*
 * Finds the offset of the first malformed UTF-8 sequence, or the text's length if there is none,
 * skipping ASCII and handing other bytes to decode_checked.
 */
#include "veltrane/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace veltrane::utf8 {

std::size_t find_invalid(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Skip ASCII eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A set top bit means a non-ASCII byte among the eight; single steps then lead up to
            // it.
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        decode_checked(text, i, length);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return n;
}

} // namespace veltrane::utf8
