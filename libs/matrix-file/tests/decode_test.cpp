/*
 * Checks how the raw bytes of a matrix file become UTF-8 text, from the optional gzip layer
 * through the choice of encoding to the wording of errors. Two table-driven suites feed byte
 * sequences to decode_file_bytes and compare the text or the formatted message. The gzip tests
 * also call gunzip_bytes with tiny limits, so that the size bound can be reached cheaply. The
 * fixture tests read files below VELTRANE_TEST_DATA_DIR and carry the decoded text on into
 * parse_project, since a decoding is of use only if the same project comes out of it.
 */
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"
#include "zlib_streams.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace veltrane {
namespace {

// Takes ints so that values above 0x7F can be listed without a cast at each use. The length comes
// from the list, so zero bytes, which fill half of ASCII text in UTF-16, are kept in the middle
// and at the end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

std::string gzip(std::string_view data) {
    return test_zlib::deflated(data);
}

// A gzip stream of `size` zero bytes, built without holding them all.
std::string gzip_of_zeros(std::size_t size) {
    // A block of 1,048,576 zero bytes is passed with the wanted total beside it, so the
    // uncompressed content is not built here even when the total is kMaxDecompressedSize.
    return test_zlib::deflated(std::string(1 << 20, '\0'), size, {.mem_level = 9});
}

std::string read_fixture(const std::string& name) {
    // Binary mode matters: where text mode translates line endings, it would change UTF-16 lengths
    // and damage gzip data.
    std::ifstream in(std::string(VELTRANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failed open the test
    // is marked as failed and goes on with an empty string.
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decoded text gets the prefix "(text) ", so an input that wrongly succeeds cannot equal an
// expected "encoding error: ..." and the failure output shows what was decoded.
std::string message_of(const MatrixFileResult<std::string>& result) {
    return result ? "(text) " + result.value() : format_matrix_file_error(result.error());
}

// An input that must decode. The label becomes part of the test's name, so it has to be unique in
// its suite and made of letters, digits or underscores.
struct DecodeCase {
    std::string label;
    std::string input;
    std::string text;
};

class DecodesTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesTest, GivesTheText) {
    auto result = decode_file_bytes(GetParam().input);
    // Stops on an error, because the result is dereferenced next and must hold a value.
    ASSERT_TRUE(result) << format_matrix_file_error(result.error());
    EXPECT_EQ(*result, GetParam().text);
}

// A leading UTF-16 mark is dropped, while a second one and a UTF-8 mark stay in the text. The
// units can be checked by hand: E9 00 in little-endian order is U+00E9, in UTF-8 C3 A9; 3D D8 00
// DE is the pair D83D DE00, so 0x10000 + (0x3D << 10) + 0x200 = U+1F600, in UTF-8 F0 9F 98 80.
// Literals are broken before letters such as D, which a hex escape would otherwise take in as a
// further digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodesTest,
    testing::Values(
        DecodeCase{"Empty", "", ""}, DecodeCase{"SingleByte", "<", "<"},
        DecodeCase{"LittleEndianMarkAlone", bytes({0xFF, 0xFE}), ""},
        DecodeCase{"BigEndianMarkAlone", bytes({0xFE, 0xFF}), ""},
        DecodeCase{"LittleEndianWithMark", bytes({0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00}),
                   "A\xC3\xA9"},
        DecodeCase{"BigEndianWithMark", bytes({0xFE, 0xFF, 0x00, 0x41, 0x65, 0xE5}),
                   "A\xE6\x97\xA5"},
        DecodeCase{"LittleEndianWithoutMark", bytes({0x3C, 0x00, 0x41, 0x00}), "<A"},
        DecodeCase{"BigEndianWithoutMark", bytes({0x00, 0x3C, 0x00, 0x41}), "<A"},
        DecodeCase{"MixedRunsLittleEndian",
                   bytes({0x3C, 0x00, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00, 0xE9, 0x00, 0x44,
                          0x00, 0x45, 0x00, 0x46, 0x00, 0x47, 0x00, 0xAC, 0x20, 0x48, 0x00}),
                   "<ABC\xC3\xA9"
                   "DEFG\xE2\x82\xAC"
                   "H"},
        DecodeCase{"SurrogatePair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}),
                   "\xF0\x9F\x98\x80"},
        DecodeCase{"InnerByteOrderMarkStays", bytes({0xFF, 0xFE, 0xFF, 0xFE, 0x3C, 0x00}),
                   "\xEF\xBB\xBF<"},
        DecodeCase{"Utf8MarkStays", bytes({0xEF, 0xBB, 0xBF, 0x3C}), "\xEF\xBB\xBF<"},
        DecodeCase{"Utf8MultiByte", "Caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD",
                   "Caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        // Without a mark, UTF-16 is recognised only by a leading '<'.
        DecodeCase{"SpaceFirstUtf16IsUtf8", bytes({0x20, 0x00, 0x3C, 0x00}),
                   std::string(" \0<\0", 4)},
        DecodeCase{"GzipThenBigEndian", gzip(bytes({0xFE, 0xFF, 0x00, 0x3C})), "<"},
        DecodeCase{"GzipMembersJoin", gzip("<A>") + gzip("</A>"), "<A></A>"},
        DecodeCase{"GzipPaddingAfterMemberIgnored", gzip("<A/>") + std::string(4, '\0'), "<A/>"}),
    [](const auto& info) { return info.param.label; });

// An input that must be refused, with the whole formatted message, so that the position or length
// given in it is pinned along with the wording.
struct FailureCase {
    std::string label;
    std::string input;
    std::string message;
};

class DecodeFailsTest : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailsTest, GivesTheMessage) {
    // Needs no separate check for failure, since message_of turns a success into a string that
    // matches none of the messages.
    EXPECT_EQ(message_of(decode_file_bytes(GetParam().input)), GetParam().message);
}

// UTF-16 lengths and positions leave out the mark: FF FE 3C 00 41 has 5 - 2 = 3 bytes, and in FF
// FE 3C 00 00 D8 the '<' is unit 0 and the surrogate unit 1. The long run has nine units, '<' and
// A to H, before DC00, hence unit 9. UTF-8 positions count bytes and name the start of the bad
// sequence, not the byte where it breaks off: "<A>" followed by E2 82 gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFailsTest,
    testing::Values(
        FailureCase{"OddAfterMark", bytes({0xFF, 0xFE, 0x3C, 0x00, 0x41}),
                    "encoding error: UTF-16 data has an odd byte length (3)"},
        FailureCase{"OddWithoutMark", bytes({0x00, 0x3C, 0x00}),
                    "encoding error: UTF-16 data has an odd byte length (3)"},
        FailureCase{"LoneHighSurrogate", bytes({0xFF, 0xFE, 0x3C, 0x00, 0x00, 0xD8}),
                    "encoding error: invalid UTF-16 (unpaired surrogate?): unpaired surrogate "
                    "0xD800 at code unit 1"},
        FailureCase{"HighSurrogateBeforeLetter", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}),
                    "encoding error: invalid UTF-16 (unpaired surrogate?): unpaired surrogate "
                    "0xD83D at code unit 0"},
        FailureCase{"SurrogateAfterLongAsciiRun",
                    bytes({0x00, 0x3C, 0x00, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00, 0x44, 0x00,
                           0x45, 0x00, 0x46, 0x00, 0x47, 0x00, 0x48, 0xDC, 0x00, 0x00, 0x3E}),
                    "encoding error: invalid UTF-16 (unpaired surrogate?): unpaired surrogate "
                    "0xDC00 at code unit 9"},
        FailureCase{"LoneLowSurrogate", bytes({0x3C, 0x00, 0x00, 0xDC}),
                    "encoding error: invalid UTF-16 (unpaired surrogate?): unpaired surrogate "
                    "0xDC00 at code unit 1"},
        FailureCase{"Utf8StrayByte", "hello\xFF",
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 5"},
        FailureCase{"Utf8Overlong", "ab\xC0\x80",
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 2"},
        FailureCase{"Utf8Surrogate", "\xED\xA0\x80",
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 0"},
        FailureCase{"Utf8AboveUnicode", "0123456789\xF4\x90\x80\x80",
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 10"},
        FailureCase{"Utf8Truncated", "<A>\xE2\x82",
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 3"},
        FailureCase{"Utf8LoneContinuation", "\x80",
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 0"},
        // The inner gzip is not decompressed again; its second byte 8B is no UTF-8.
        FailureCase{"GzipInsideGzip", gzip(gzip("<A/>")),
                    "encoding error: invalid UTF-8: invalid byte sequence at byte position 1"}),
    [](const auto& info) { return info.param.label; });

TEST(DecodeGzip, BrokenStreamsReportTheDecompressor) {
    const std::string whole = gzip("<ACH-MATRICES/>");
    std::string corrupt = whole;
    // A gzip trailer is four bytes of CRC-32 and four of length, so size - 6 is the third CRC
    // byte. An xor with a non-zero value is sure to change it, while the compressed data stays
    // intact and the fault shows only at the final check.
    corrupt[corrupt.size() - 6] ^= 0x55; // inside the CRC-32 of the trailer
    // The inputs are the two magic bytes alone, a header whose method byte is 0 where deflate is
    // 8, a stream cut in half, one that lacks the last byte of its trailer, and the one with the
    // altered checksum.
    for (const std::string& input :
         {bytes({0x1F, 0x8B}), bytes({0x1F, 0x8B, 0x00, 0x01, 0x02, 0x03}),
          whole.substr(0, whole.size() / 2), whole.substr(0, whole.size() - 1), corrupt}) {
        std::string message = message_of(decode_file_bytes(input));
        EXPECT_TRUE(message.starts_with("encoding error: gzip decode failed: ")) << message;
        // Some reason must follow the prefix. Its wording is left open, so a change in how the
        // decompressor phrases it does not break the test.
        EXPECT_GT(message.size(), std::string("encoding error: gzip decode failed: ").size());
    }
}

TEST(DecodeGzip, RefusesContentBeyondTheLimit) {
    const std::string hundred(100, 'a');
    // The bound is inclusive: 100 bytes pass a limit of 100 and are refused at 99.
    EXPECT_EQ(gunzip_bytes(gzip(hundred), 100).value(), hundred);
    EXPECT_EQ(message_of(gunzip_bytes(gzip(hundred), 99)),
              "encoding error: the content exceeds the limit of 99 bytes");
    // The limit holds for all members together: 100 + 1 = 101 bytes are too many, though neither
    // member passes the bound alone.
    EXPECT_EQ(message_of(gunzip_bytes(gzip(hundred) + gzip("b"), 100)),
              "encoding error: the content exceeds the limit of 100 bytes");
}

// The refusal is known by its kind, whatever the bound; an error that only says the same words
// is not it.
TEST(DecodeGzip, ContentBeyondTheLimitIsKnownByItsKind) {
    const std::string hundred(100, 'a');
    auto refused = gunzip_bytes(gzip(hundred), 99);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_content_too_large(refused.error()));
    // An error built directly, with a bound other than the 99 above, is recognised as well.
    EXPECT_TRUE(is_content_too_large(content_too_large(kMaxDecompressedSize)));

    // Carries the same detail but is made as an ordinary encoding error. Both format to the same
    // string, so code that must tell a refusal from other failures has to ask is_content_too_large
    // and not compare messages.
    const MatrixFileError look_alike =
        MatrixFileError::encoding(content_too_large(kMaxDecompressedSize).detail);
    EXPECT_FALSE(is_content_too_large(look_alike));
    EXPECT_EQ(format_matrix_file_error(look_alike),
              format_matrix_file_error(content_too_large(kMaxDecompressedSize)));
    // A broken stream read under the same small limit is a failure of another kind.
    EXPECT_FALSE(is_content_too_large(gunzip_bytes(bytes({0x1F, 0x8B}), 99).error()));
}

TEST(DecodeGzip, FileDecodingAppliesTheLimit) {
    // Plain and decompressed content pass one bound, with one message.
    const std::string over = "encoding error: the content exceeds the limit of " +
                             std::to_string(kMaxDecompressedSize) + " bytes";
    struct Case {
        const char* label;
        std::size_t size;
        bool compressed;
    };
    for (const Case& c : {Case{"plain at the limit", kMaxDecompressedSize, false},
                          Case{"plain over", kMaxDecompressedSize + 1, false},
                          Case{"gzip at the limit", kMaxDecompressedSize, true},
                          Case{"gzip over", kMaxDecompressedSize + 1, true}}) {
        // Zero bytes are valid UTF-8 and start with no mark, '<' or gzip magic, so they come
        // through unchanged and the size alone decides. The compressed inputs are themselves far
        // smaller than the limit, so their refusal must rest on the decompressed size.
        auto result =
            decode_file_bytes(c.compressed ? gzip_of_zeros(c.size) : std::string(c.size, '\0'));
        if (c.size <= kMaxDecompressedSize) {
            ASSERT_TRUE(result) << c.label << ": " << message_of(result);
            EXPECT_EQ(result->size(), c.size) << c.label;
        } else {
            EXPECT_EQ(message_of(result), over) << c.label;
        }
    }
}

TEST(DecodeFixtures, EveryEncodingOfTheSampleGivesTheSameProject) {
    // Serves twice: as the text the other encodings must decode to and, once parsed, as the
    // project they must equal.
    const std::string utf8 = read_fixture("sample-utf8.ach");
    auto reference = parse_project(utf8);
    ASSERT_TRUE(reference) << format_matrix_file_error(reference.error());
    // The literal is broken after \x9C and \xBC because the b and f that follow are hex digits and
    // would be read as part of the escape.
    EXPECT_EQ(reference->title, "Caf\xC3\xA9 \xE2\x80\x93 \xC3\x9C"
                                "berpr\xC3\xBC"
                                "fung \xE6\x97\xA5\xE6\x9C\xAC");
    ASSERT_EQ(reference->matrices.size(), 1u);
    EXPECT_EQ(reference->matrices[0].hypotheses[1].name, "H2: attack \xF0\x9F\x98\x80");

    for (const char* name :
         {"sample-utf8.ach", "sample-utf8-bom.ach", "sample-utf16le.ach", "sample-utf16be.ach",
          "sample-utf16le-bom.ach", "sample-utf16be-bom.ach", "sample-utf16be-bom.achz"}) {
        auto text = decode_file_bytes(read_fixture(name));
        ASSERT_TRUE(text) << name << ": " << format_matrix_file_error(text.error());
        // Decoding drops the mark of a UTF-16 file but keeps that of a UTF-8 file, so this one
        // text is three bytes longer. The parse below must still give an equal project, which
        // requires parse_project to accept a leading mark.
        std::string expected =
            std::string(name) == "sample-utf8-bom.ach" ? "\xEF\xBB\xBF" + utf8 : utf8;
        EXPECT_EQ(*text, expected) << name;
        auto project = parse_project(*text);
        ASSERT_TRUE(project) << name << ": " << format_matrix_file_error(project.error());
        EXPECT_EQ(*project, *reference) << name;
    }
}

TEST(DecodeFixtures, BrokenFilesGiveTheirMessages) {
    EXPECT_EQ(message_of(decode_file_bytes(read_fixture("odd-length-utf16le-bom.ach"))),
              "encoding error: UTF-16 data has an odd byte length (1259)");
    // As with the streams built in memory, only the prefix is compared, not the decompressor's own
    // words.
    EXPECT_TRUE(message_of(decode_file_bytes(read_fixture("truncated.achz")))
                    .starts_with("encoding error: gzip decode failed: "));
    EXPECT_EQ(message_of(decode_file_bytes(read_fixture("invalid-utf8.ach"))),
              "encoding error: invalid UTF-8: invalid byte sequence at byte position 181");

    // Read as UTF-8 with NUL characters, which are not white space.
    auto text = decode_file_bytes(read_fixture("leading-space-utf16le.ach"));
    // Decoding has nothing to object to, as NUL is valid UTF-8. The refusal comes from the parser,
    // which meets the NUL after the space before any root element.
    ASSERT_TRUE(text);
    auto project = parse_project(*text);
    ASSERT_FALSE(project);
    EXPECT_EQ(format_matrix_file_error(project.error()),
              "format error: non-whitespace text outside the root element");
}

} // namespace
} // namespace veltrane
