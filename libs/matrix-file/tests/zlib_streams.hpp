#pragma once

// Compressed streams made with zlib itself, to check the library's own against.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <zlib.h>

namespace veltrane::test_zlib {

struct Settings {
    int level = Z_BEST_SPEED;
    int window_bits = 16 + MAX_WBITS; // gzip framing; -MAX_WBITS is a raw deflate stream
    int mem_level = 8;
};

// `size` bytes, `chunk` again and again, deflated without ever holding them all.
inline std::string deflated(std::string_view chunk, std::size_t size, Settings settings = {}) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, settings.level, Z_DEFLATED, settings.window_bits,
                           settings.mem_level, Z_DEFAULT_STRATEGY),
              Z_OK);
    std::string out;
    char buffer[1 << 16];
    std::size_t left = size;
    do {
        const std::size_t take = std::min(left, chunk.size());
        left -= take;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (left > 0);
    EXPECT_EQ(deflateEnd(&stream), Z_OK);
    return out;
}

inline std::string deflated(std::string_view data, Settings settings = {}) {
    return deflated(data, data.size(), settings);
}

} // namespace veltrane::test_zlib
