#include "commands/json_text.hpp"

#include "veltrane/utf8.hpp"

#include <cmath>
#include <cstring>

namespace veltrane::json_detail {

std::size_t plain_prefix(std::string_view text) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
            break;
        }
    }
    return i;
}

std::string_view ascii_escape(unsigned char c, char (&buffer)[8]) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    buffer[0] = '\\';
    buffer[1] = 'u';
    buffer[2] = '0';
    buffer[3] = '0';
    buffer[4] = kHex[c >> 4];
    buffer[5] = kHex[c & 0xF];
    return std::string_view(buffer, 6);
}

bool is_utf8(std::string_view text) {
    return utf8::find_invalid(text) == text.size();
}

std::string library_string(std::string_view text) {
    return nlohmann::ordered_json(std::string(text)).dump();
}

std::string_view float_text(double value, char (&buffer)[40]) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char* out = buffer;
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value == 0) {
        std::memcpy(out, "0.0", 3);
        return std::string_view(buffer, static_cast<std::size_t>(out + 3 - buffer));
    }
    // The shortest significand that reads back, as d[.ddd]e<exponent>.
    char scientific[32];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                       std::chars_format::scientific);
    const char* e = static_cast<const char*>(
        std::memchr(scientific, 'e', static_cast<std::size_t>(written.ptr - scientific)));
    char digits[20];
    int k = 0;
    for (const char* p = scientific; p < e; ++p) {
        if (*p != '.') {
            digits[k++] = *p;
        }
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), written.ptr, exponent);

    // The JSON library's notation: fixed point for 1e-5 < |value| < 1e15 (n is the position of
    // the decimal point after the first digit), else d.ddde+XX with at least two exponent digits.
    constexpr int kMinExp = -4;
    constexpr int kMaxExp = 15;
    const int n = exponent + 1;
    if (k <= n && n <= kMaxExp) {
        std::memcpy(out, digits, static_cast<std::size_t>(k));
        std::memset(out + k, '0', static_cast<std::size_t>(n - k));
        out += n;
        *out++ = '.';
        *out++ = '0';
    } else if (0 < n && n <= kMaxExp) {
        std::memcpy(out, digits, static_cast<std::size_t>(n));
        out += n;
        *out++ = '.';
        std::memcpy(out, digits + n, static_cast<std::size_t>(k - n));
        out += k - n;
    } else if (kMinExp < n && n <= 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(-n));
        out += -n;
        std::memcpy(out, digits, static_cast<std::size_t>(k));
        out += k;
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(k - 1));
            out += k - 1;
        }
        *out++ = 'e';
        int shown = n - 1;
        *out++ = shown < 0 ? '-' : '+';
        shown = std::abs(shown);
        if (shown < 10) {
            *out++ = '0';
        }
        out = std::to_chars(out, buffer + sizeof buffer, shown).ptr;
    }
    return std::string_view(buffer, static_cast<std::size_t>(out - buffer));
}

} // namespace veltrane::json_detail
