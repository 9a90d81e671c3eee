/*
 * Checks UTF-8 decoding, scanning and encoding, mostly at the bounds where the length of a
 * sequence or its validity changes. One table feeds single sequences to the decoder and another
 * feeds whole texts to the scan. The last test encodes code points and hands the result to both,
 * so that the three functions have to agree with each other.
 */
#include "veltrane/utf8.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace veltrane {
namespace {

struct SequenceCase {
    std::string bytes;
    char32_t code_point; // meaningful when length > 0
    std::size_t length;  // 0: refused
};

class DecodeCheckedTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(DecodeCheckedTest, TakesWellFormedSequencesOnly) {
    const SequenceCase& c = GetParam();
    // The starting value is no possible length, so a refusal passes only if the decoder itself
    // sets length to 0.
    std::size_t length = 99;
    const char32_t cp = utf8::decode_checked(c.bytes, 0, length);
    EXPECT_EQ(length, c.length);
    if (c.length > 0) {
        EXPECT_EQ(cp, c.code_point);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeCheckedTest,
    ::testing::Values(
        SequenceCase{"\xC2\x80", 0x80, 2}, SequenceCase{"\xDF\xBF", 0x7FF, 2},
        SequenceCase{"\xE0\xA0\x80", 0x800, 3}, SequenceCase{"\xED\x9F\xBF", 0xD7FF, 3},
        SequenceCase{"\xEE\x80\x80", 0xE000, 3}, SequenceCase{"\xEF\xBF\xBF", 0xFFFF, 3},
        SequenceCase{"\xF0\x90\x80\x80", 0x10000, 4}, SequenceCase{"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        // Overlong forms.
        SequenceCase{"\xC0\x80", 0, 0}, SequenceCase{"\xC1\xBF", 0, 0},
        SequenceCase{"\xE0\x9F\xBF", 0, 0}, SequenceCase{"\xF0\x8F\xBF\xBF", 0, 0},
        // Surrogates and what lies above U+10FFFF.
        SequenceCase{"\xED\xA0\x80", 0, 0}, SequenceCase{"\xED\xBF\xBF", 0, 0},
        SequenceCase{"\xF4\x90\x80\x80", 0, 0}, SequenceCase{"\xF5\x80\x80\x80", 0, 0},
        // Lone continuation bytes, bad continuations, sequences cut short.
        SequenceCase{"\x80", 0, 0}, SequenceCase{"\xFF", 0, 0}, SequenceCase{"\xE2\x82\x41", 0, 0},
        SequenceCase{"\xF0\x9F\x98", 0, 0}, SequenceCase{"\xC3", 0, 0}));

struct ScanCase {
    std::string text;
    // Byte offset where the first bad sequence starts, or the size of the text when there is none:
    // the 16 ASCII bytes of the second case give 16.
    std::size_t first_invalid;
};

class FindInvalidTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(FindInvalidTest, GivesTheFirstBadSequence) {
    EXPECT_EQ(utf8::find_invalid(GetParam().text), GetParam().first_invalid);
}

// The offset is that of the lead byte, not of the byte that breaks the sequence: in the cut case
// the good character fills bytes 0 and 1, so the answer is 2 although the text ends at 4.
INSTANTIATE_TEST_SUITE_P(
    Texts, FindInvalidTest,
    ::testing::Values(ScanCase{"", 0}, ScanCase{"plain ascii text", 16},
                      ScanCase{"caf\xC3\xA9 \xF0\x9F\x98\x80", 10},
                      // Behind a run of ASCII longer than a word, and inside one.
                      ScanCase{"0123456789abcdef\xC0\x80", 16}, ScanCase{"0123456\xED\xA0\x80", 7},
                      // A good sequence, then a cut one at the very end.
                      ScanCase{"\xC3\xA9\xE2\x82", 2}, ScanCase{std::string("a\0b", 3), 3}));

TEST(Utf8Encode, EveryLengthReadsBackAsTheSameCodePoint) {
    for (char32_t cp : {char32_t{0x41}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF},
                        char32_t{0x800}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string text;
        utf8::append(text, cp);
        // The lengths change at 0x80, 0x800 and 0x10000; the list above holds the last code point
        // before each bound and the first one after it.
        const std::size_t expected_length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // Streamed as an integer, since newer standards delete the stream operator for char32_t.
        ASSERT_EQ(text.size(), expected_length) << std::hex << static_cast<std::uint32_t>(cp);
        if (cp >= 0x80) {
            std::size_t length = 0;
            EXPECT_EQ(utf8::decode_checked(text, 0, length), cp);
            EXPECT_EQ(length, expected_length);
        }
        EXPECT_EQ(utf8::find_invalid(text), text.size());
    }
}

} // namespace
} // namespace veltrane
