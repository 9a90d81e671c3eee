#include "veltrane/decode.hpp"

#include "veltrane/file_kind.hpp"
#include "veltrane/utf8.hpp"
#include "zlib_stream_guard.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrane {

namespace {

std::string gzip_failure(std::string_view description) {
    return "gzip decode failed: " + std::string(description);
}

MatrixFileResult<std::string> validate_utf8(std::string_view bytes) {
    std::size_t bad = utf8::find_invalid(bytes);
    if (bad != bytes.size()) {
        return unexpected(MatrixFileError::encoding(
            "invalid UTF-8: invalid byte sequence at byte position " + std::to_string(bad)));
    }
    return std::string(bytes);
}

template <ByteOrder order> inline std::uint32_t unit_at(const unsigned char* p, std::size_t i) {
    if constexpr (order == ByteOrder::LittleEndian) {
        return p[2 * i] | (std::uint32_t{p[2 * i + 1]} << 8);
    } else {
        return (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
    }
}

std::string unpaired_surrogate(std::uint32_t u, std::size_t at) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string unit = {kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF],
                        kHex[u & 0xF]};
    return "invalid UTF-16 (unpaired surrogate?): unpaired surrogate 0x" + unit + " at code unit " +
           std::to_string(at);
}

// The character at unit i (two units for a surrogate pair), given to `sink` as a code point below
// U+10000 or as one beyond it. Gives the units taken, or 0 for an unpaired surrogate, which the
// sink is not given.
template <ByteOrder order, class Sink>
inline std::size_t decode_unit(const unsigned char* p, std::size_t i, std::size_t units,
                               Sink& sink) {
    const std::uint32_t u = unit_at<order>(p, i);
    if (u < 0xD800 || u > 0xDFFF) {
        sink.basic(u);
        return 1;
    }
    if (u <= 0xDBFF && i + 1 < units) {
        const std::uint32_t next = unit_at<order>(p, i + 1);
        if (next >= 0xDC00 && next <= 0xDFFF) {
            sink.supplementary(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
            return 2;
        }
    }
    return 0;
}

// Code units are looked at sixteen at a time: the ASCII units at the front of such a block are
// handled together, then the first other unit (or surrogate pair) by itself.
constexpr std::size_t kBlock = 16;

#if defined(__SSE2__)
// The number of ASCII units at the front of the block at i (kBlock if all are). The bytes are
// looked at as loaded: a unit is ASCII when its high byte is zero and its low byte below 0x80,
// wherever the byte order puts the two.
template <ByteOrder order>
inline std::size_t ascii_prefix(const unsigned char* p, std::size_t i, __m128i& first,
                                __m128i& second) {
    const __m128i non_ascii =
        _mm_set1_epi16(static_cast<short>(order == ByteOrder::LittleEndian ? 0xFF80 : 0x80FF));
    first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
    second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
    const __m128i zero = _mm_setzero_si128();
    // Two mask bits per ASCII unit.
    const unsigned ascii =
        static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(first, non_ascii), zero))) |
        (static_cast<unsigned>(
             _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(second, non_ascii), zero)))
         << 16);
    if (ascii == 0xFFFFFFFFu) {
        return kBlock;
    }
    return static_cast<std::size_t>(__builtin_ctz(~ascii)) / 2;
}

template <ByteOrder order> inline std::size_t ascii_prefix(const unsigned char* p, std::size_t i) {
    __m128i first;
    __m128i second;
    return ascii_prefix<order>(p, i, first, second);
}

// Writes the ASCII units at the front of the block at i: all sixteen bytes are stored, those
// past the prefix to be overwritten. Gives the prefix's length.
template <ByteOrder order>
inline std::size_t write_ascii_prefix(const unsigned char* p, std::size_t i, char* o) {
    __m128i first;
    __m128i second;
    const std::size_t prefix = ascii_prefix<order>(p, i, first, second);
    if constexpr (order == ByteOrder::BigEndian) {
        first = _mm_srli_epi16(first, 8);
        second = _mm_srli_epi16(second, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(first, second));
    return prefix;
}
#else
template <ByteOrder order> inline std::size_t ascii_prefix(const unsigned char* p, std::size_t i) {
    std::size_t k = 0;
    while (k < kBlock && unit_at<order>(p, i + k) < 0x80) {
        ++k;
    }
    return k;
}

template <ByteOrder order>
inline std::size_t write_ascii_prefix(const unsigned char* p, std::size_t i, char* o) {
    const std::size_t prefix = ascii_prefix<order>(p, i);
    for (std::size_t k = 0; k < prefix; ++k) {
        o[k] = static_cast<char>(unit_at<order>(p, i + k));
    }
    return prefix;
}
#endif

// Decodes units [i, end) into `sink`: the ASCII units at the front of each block that lies within
// the input together, then the first other unit (or surrogate pair) by itself. False at an
// unpaired surrogate, with `bad` the unit where it stands, or when the sink has no more room.
template <ByteOrder order, class Sink>
bool decode_units(const unsigned char* p, std::size_t i, std::size_t end, std::size_t units,
                  Sink& sink, std::size_t& bad) {
    while (i < end) {
        if (!sink.make_room(i)) {
            return false;
        }
        if (i + kBlock <= units) {
            const std::size_t prefix = sink.ascii_block(p, i);
            i += prefix;
            if (prefix == kBlock) {
                continue;
            }
        }
        const std::size_t taken = decode_unit<order>(p, i, units, sink);
        if (taken == 0) {
            bad = i;
            return false;
        }
        i += taken;
    }
    return true;
}

// Measures the UTF-8 length of what it is given.
template <ByteOrder order> class Utf8Counter {
public:
    std::size_t length() const { return length_; }

    bool make_room(std::size_t) { return true; }
    std::size_t ascii_block(const unsigned char* p, std::size_t i) {
        const std::size_t prefix = ascii_prefix<order>(p, i);
        length_ += prefix;
        return prefix;
    }
    void basic(std::uint32_t u) { length_ += u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }
    void supplementary(std::uint32_t) { length_ += 4; }

private:
    std::size_t length_ = 0;
};

// The exact UTF-8 length of units [i, end), or nothing if they hold an unpaired surrogate; then
// `bad` is the unit where it stands.
template <ByteOrder order>
std::optional<std::size_t> utf8_length(const unsigned char* p, std::size_t i, std::size_t end,
                                       std::size_t units, std::size_t& bad) {
    Utf8Counter<order> counter;
    if (!decode_units<order>(p, i, end, units, counter, bad)) {
        return std::nullopt;
    }
    return counter.length();
}

// Writes what it is given into `out` through a small buffer that stays in the cache, so that the
// output is written once, not first cleared. When the room reserved in `out` falls short, the rest
// of the input is measured exactly and the text grows once to its final size.
template <ByteOrder order> class Utf8Writer {
public:
    Utf8Writer(std::string& out, const unsigned char* p, std::size_t units, std::size_t& bad)
        : out_(out), p_(p), units_(units), bad_(bad) {}

    // Empties a full buffer into the output; `next` is the first unit not yet in the buffer.
    bool make_room(std::size_t next) {
        if (o_ < buffer_ + kBuffer) {
            return true;
        }
        return flush(next);
    }
    bool finish() { return flush(units_); }

    std::size_t ascii_block(const unsigned char* p, std::size_t i) {
        const std::size_t prefix = write_ascii_prefix<order>(p, i, o_);
        o_ += prefix;
        return prefix;
    }
    void basic(std::uint32_t u) { o_ = utf8::encode(u, o_); }
    void supplementary(std::uint32_t cp) { o_ = utf8::encode(cp, o_); }

private:
    bool flush(std::size_t next) {
        const auto length = static_cast<std::size_t>(o_ - buffer_);
        if (length > out_.capacity() - out_.size()) {
            const std::optional<std::size_t> rest =
                utf8_length<order>(p_, next, units_, units_, bad_);
            if (!rest) {
                return false;
            }
            out_.reserve(out_.size() + length + *rest);
        }
        out_.append(buffer_, length);
        o_ = buffer_;
        return true;
    }

    static constexpr std::size_t kBuffer = 16384;
    // A step begins below kBuffer and stores a whole block (sixteen bytes, some perhaps to be
    // overwritten), or up to one unit less than a block of ASCII followed by one character of up to
    // four bytes.
    static constexpr std::size_t kMostPerStep = std::max(kBlock, kBlock - 1 + 4);

    std::string& out_;
    const unsigned char* p_;
    std::size_t units_;
    std::size_t& bad_;
    char buffer_[kBuffer - 1 + kMostPerStep];
    char* o_ = buffer_;
};

// One pass that checks and writes, since reading the input twice costs as much as the writing.
// The output's room is estimated from a sample at the front.
template <ByteOrder order> MatrixFileResult<std::string> decode_utf16_as(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    std::size_t bad = 0;
    auto failure = [&] {
        return unexpected(
            MatrixFileError::encoding(unpaired_surrogate(unit_at<order>(p, bad), bad)));
    };
    constexpr std::size_t kSample = 16384;
    const std::size_t sample = std::min(units, kSample);
    const std::optional<std::size_t> sample_length = utf8_length<order>(p, 0, sample, units, bad);
    if (!sample_length) {
        return failure();
    }
    std::string out;
    if (sample == units) {
        out.reserve(*sample_length);
    } else {
        // The sample's bytes per unit, with a sixteenth to spare.
        const double per_unit = static_cast<double>(*sample_length) / static_cast<double>(sample);
        out.reserve(static_cast<std::size_t>(static_cast<double>(units) * per_unit * 17 / 16) + 64);
    }
    Utf8Writer<order> writer(out, p, units, bad);
    if (!decode_units<order>(p, 0, units, units, writer, bad) || !writer.finish()) {
        return failure();
    }
    return out;
}

bool starts_with_pair(std::string_view bytes, unsigned char first, unsigned char second) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == first &&
           static_cast<unsigned char>(bytes[1]) == second;
}

MatrixFileResult<std::string> decode_text_bytes(std::string_view bytes) {
    if (starts_with_pair(bytes, 0xFF, 0xFE)) {
        return decode_utf16(bytes.substr(2), ByteOrder::LittleEndian);
    }
    if (starts_with_pair(bytes, 0xFE, 0xFF)) {
        return decode_utf16(bytes.substr(2), ByteOrder::BigEndian);
    }
    if (starts_with_pair(bytes, 0x3C, 0x00)) {
        return decode_utf16(bytes, ByteOrder::LittleEndian);
    }
    if (starts_with_pair(bytes, 0x00, 0x3C)) {
        return decode_utf16(bytes, ByteOrder::BigEndian);
    }
    return validate_utf8(bytes);
}

} // namespace

MatrixFileResult<std::string> decode_utf16(std::string_view bytes, ByteOrder order) {
    if (bytes.size() % 2 != 0) {
        return unexpected(MatrixFileError::encoding("UTF-16 data has an odd byte length (" +
                                                    std::to_string(bytes.size()) + ")"));
    }
    if (order == ByteOrder::LittleEndian) {
        return decode_utf16_as<ByteOrder::LittleEndian>(bytes);
    }
    return decode_utf16_as<ByteOrder::BigEndian>(bytes);
}

MatrixFileResult<std::string> gunzip_bytes(std::string_view bytes, std::size_t max_size) {
    z_stream stream{};
    // 16 + MAX_WBITS: accept the gzip wrapper only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return unexpected(MatrixFileError::encoding(gzip_failure("cannot initialise zlib")));
    }
    const ZStreamGuard<inflateEnd> guard(stream);

    // The trailer's size field (modulo 2^32) of a single-member stream tells how much to reserve;
    // it is only a hint, since the data may lie.
    std::string out;
    if (bytes.size() >= 18) {
        const auto* tail = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
        std::size_t hint = tail[0] | (std::size_t{tail[1]} << 8) | (std::size_t{tail[2]} << 16) |
                           (std::size_t{tail[3]} << 24);
        // Deflate cannot expand data more than about 1032 to 1, which bounds a lying hint.
        const std::size_t most_possible = bytes.size() * 1032;
        out.reserve(std::min({hint, most_possible, max_size}));
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    std::size_t in_left = bytes.size();
    constexpr std::size_t kInputChunk = std::size_t{1} << 30;
    std::vector<char> chunk(std::size_t{1} << 18);

    for (;;) {
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(std::min(in_left, kInputChunk));
            in_left -= stream.avail_in;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        int code = inflate(&stream, Z_NO_FLUSH);
        std::size_t produced = chunk.size() - stream.avail_out;
        if (produced > max_size - out.size()) {
            return unexpected(content_too_large(max_size));
        }
        out.append(chunk.data(), produced);
        if (code == Z_STREAM_END) {
            // Further members are read too; anything else after a member (such as the zero
            // padding some tools add) is not gzip data and is left alone, as gzip itself does.
            const std::size_t consumed = bytes.size() - stream.avail_in - in_left;
            if (!has_gzip_magic(bytes.substr(consumed))) {
                break;
            }
            inflateReset(&stream);
            continue;
        }
        if (code == Z_BUF_ERROR && stream.avail_in == 0 && in_left == 0) {
            return unexpected(MatrixFileError::encoding(gzip_failure("unexpected end of stream")));
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            return unexpected(MatrixFileError::encoding(
                gzip_failure(stream.msg != nullptr ? stream.msg : zError(code))));
        }
    }
    return out;
}

MatrixFileError content_too_large(std::size_t limit) {
    return MatrixFileError::content_too_large("the content exceeds the limit of " +
                                              std::to_string(limit) + " bytes");
}

bool is_content_too_large(const MatrixFileError& error) {
    return error.kind == MatrixFileError::Kind::ContentTooLarge;
}

MatrixFileResult<std::string> decode_file_bytes(std::string_view bytes) {
    if (bytes.size() > kMaxDecompressedSize && !has_gzip_magic(bytes)) {
        return unexpected(content_too_large(kMaxDecompressedSize));
    }
    if (has_gzip_magic(bytes)) {
        auto inflated = gunzip_bytes(bytes, kMaxDecompressedSize);
        if (!inflated) {
            return unexpected(std::move(inflated).error());
        }
        return decode_text_bytes(*inflated);
    }
    return decode_text_bytes(bytes);
}

} // namespace veltrane
