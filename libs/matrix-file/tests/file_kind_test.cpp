/*
 * Pins down two small lookups: which extension, given without its dot, stands for a plain or a
 * compressed matrix file, and whether data begins with the gzip magic.
 */
#include "veltrane/file_kind.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace veltrane {
namespace {

TEST(MatrixFileKind, ByExtensionInAnyAsciiCase) {
    const struct {
        std::string extension;
        std::optional<MatrixFileKind> kind;
    } cases[] = {
        {"ach", MatrixFileKind::Plain},
        {"ACH", MatrixFileKind::Plain},
        {"aCh", MatrixFileKind::Plain},
        {"achz", MatrixFileKind::Compressed},
        {"AchZ", MatrixFileKind::Compressed},
        {"", std::nullopt},
        {"ac", std::nullopt},
        {"achzz", std::nullopt},
        {"ach ", std::nullopt},
        {".ach", std::nullopt},
    };
    // The whole extension has to match, so a shorter or longer one, a trailing space or a leading
    // dot gives no kind.
    for (const auto& c : cases) {
        EXPECT_EQ(matrix_file_kind(c.extension), c.kind) << '"' << c.extension << '"';
    }
}

TEST(GzipMagic, IsTheTwoLeadingBytes) {
    EXPECT_TRUE(has_gzip_magic("\x1F\x8B"));
    EXPECT_TRUE(has_gzip_magic("\x1F\x8B\x08\x00"));
    EXPECT_FALSE(has_gzip_magic(""));
    // One byte is too short to hold the magic.
    EXPECT_FALSE(has_gzip_magic("\x1F"));
    EXPECT_FALSE(has_gzip_magic("\x8B\x1F"));
    EXPECT_FALSE(has_gzip_magic("x\x1F\x8B"));
}

} // namespace
} // namespace veltrane
