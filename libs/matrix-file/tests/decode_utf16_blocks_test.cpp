// UTF-16 decoding looks at code units in blocks; characters of every UTF-8 length and surrogate
// pairs placed at each offset around block edges must decode as one unit at a time would, and an
// unpaired surrogate must be reported at its own code unit.

#include "veltrane/decode.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace veltrane {
namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16_bytes(const std::vector<char16_t>& units, ByteOrder order) {
    std::string out;
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += order == ByteOrder::LittleEndian ? low : high;
        out += order == ByteOrder::LittleEndian ? high : low;
    }
    return out;
}

void append_units(std::vector<char16_t>& units, char32_t cp) {
    if (cp >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(cp));
    }
}

TEST(Utf16Blocks, EveryLengthAtEveryOffsetDecodes) {
    // The top of each UTF-8 length, and characters whose units have ASCII-looking bytes.
    const std::vector<char32_t> specials = {0x7F,   0x80,   0x7FF,  0x800,  0xD7FF,  0xE000,
                                            0xFEFF, 0xFFFF, 0x3C00, 0x0100, 0x10000, 0x10FFFF};
    for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        for (char32_t special : specials) {
            for (std::size_t offset = 0; offset < 36; ++offset) {
                for (std::size_t length : {offset + 1, offset + 9, offset + 17, std::size_t{48}}) {
                    std::vector<char16_t> units;
                    std::string expected;
                    for (std::size_t i = 0; i < length; ++i) {
                        const char32_t cp = i == offset ? special : U'a' + (i % 26);
                        append_units(units, cp);
                        append_utf8(expected, cp);
                    }
                    auto text = decode_utf16(utf16_bytes(units, order), order);
                    ASSERT_TRUE(text) << format_matrix_file_error(text.error());
                    EXPECT_EQ(*text, expected)
                        << "U+" << std::hex << static_cast<unsigned>(special) << " at " << offset;
                }
            }
        }
    }
}

TEST(Utf16Blocks, UnpairedSurrogateIsReportedAtItsUnit) {
    for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        for (char16_t lone : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
            for (std::size_t offset = 0; offset < 20; ++offset) {
                std::vector<char16_t> units(24, u'x');
                units[offset] = lone;
                // A pair earlier in the text moves nothing.
                if (offset >= 3) {
                    units[0] = 0xD83D;
                    units[1] = 0xDE00;
                }
                auto text = decode_utf16(utf16_bytes(units, order), order);
                ASSERT_FALSE(text);
                const std::string message = format_matrix_file_error(text.error());
                EXPECT_TRUE(message.starts_with("encoding error: invalid UTF-16 (unpaired "
                                                "surrogate?): "))
                    << message;
                EXPECT_TRUE(message.ends_with(" at code unit " + std::to_string(offset)))
                    << message;
            }
        }
    }
}

// The output's room is estimated from the front of the text; texts whose front is unlike their
// rest must decode all the same, and a fault far beyond the front is still found at its unit.
TEST(Utf16Blocks, TextsUnlikeTheirFrontDecode) {
    struct Part {
        std::size_t count;
        char32_t cp;
    };
    const std::vector<std::vector<Part>> texts = {
        {{40000, U'a'}, {40000, U'\u65E5'}},
        {{20000, U'a'}, {30000, U'\U0001F600'}, {10, U'b'}},
        {{30000, U'\u65E5'}, {100000, U'a'}},
        {{16383, U'a'}, {1, U'\U0001F600'}, {50000, U'\u00E9'}},
    };
    for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        for (const std::vector<Part>& parts : texts) {
            std::vector<char16_t> units;
            std::string expected;
            for (const Part& part : parts) {
                for (std::size_t i = 0; i < part.count; ++i) {
                    append_units(units, part.cp);
                    append_utf8(expected, part.cp);
                }
            }
            auto text = decode_utf16(utf16_bytes(units, order), order);
            ASSERT_TRUE(text) << format_matrix_file_error(text.error());
            EXPECT_EQ(text->size(), expected.size());
            EXPECT_TRUE(*text == expected);

            // A lone surrogate near the end is found at its unit, whether the writing or the
            // measuring of the rest meets it first.
            units[units.size() - 3] = 0xDC00;
            auto broken = decode_utf16(utf16_bytes(units, order), order);
            ASSERT_FALSE(broken);
            EXPECT_TRUE(format_matrix_file_error(broken.error())
                            .ends_with(" at code unit " + std::to_string(units.size() - 3)));
        }
    }
}

// The output is staged in a buffer of 16 KiB that is moved to the text whenever a step begins at
// or past its end. A step that begins just short of the end may store up to one unit less than a
// block of ASCII and then a character of any width, so every such step must fit. After 16,368
// ASCII units (whole blocks), `first` ASCII units and a two-byte character fill the buffer to each
// point from 14 bytes short of its end to just past it; then `second` ASCII units and one character
// of each width make the step that must fit.
TEST(Utf16Blocks, StepsAtTheEndOfTheStagingBufferDecode) {
    // U+2019 is the apostrophe of English prose.
    const char32_t widths[] = {U'x', U'\u00E9', U'\u2019', U'\U0001F600'};
    constexpr std::size_t kLead = 16368;
    for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
        const std::string lead_bytes = utf16_bytes(std::vector<char16_t>(kLead, u'a'), order);
        for (std::size_t first = 0; first < 16; ++first) {
            for (std::size_t second = 0; second < 16; ++second) {
                for (char32_t last : widths) {
                    std::vector<char16_t> units;
                    std::string expected(kLead, 'a');
                    auto add = [&](char32_t cp, std::size_t count) {
                        for (std::size_t i = 0; i < count; ++i) {
                            append_units(units, cp);
                            append_utf8(expected, cp);
                        }
                    };
                    add(U'b', first);
                    add(U'\u00E9', 1);
                    add(U'c', second);
                    add(last, 1);
                    // Enough behind for both blocks to be looked at whole.
                    add(U'd', 40);
                    auto text = decode_utf16(lead_bytes + utf16_bytes(units, order), order);
                    ASSERT_TRUE(text) << format_matrix_file_error(text.error());
                    EXPECT_TRUE(*text == expected)
                        << first << " and " << second << " units, then U+" << std::hex
                        << static_cast<unsigned>(last);
                }
            }
        }
    }
}

} // namespace
} // namespace veltrane
