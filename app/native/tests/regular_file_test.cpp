/*
 * Checks read_regular_file from the outside: the tests make files in the fixture's folder, or take
 * paths from /dev and /proc, and look at the content or at the error's kind, text and details.
 * Three refusals are told apart: a path that is no regular file, a system failure with its errno,
 * and content over the limit. The limit is a fixed number or a function of the first bytes.
 */
#include "commands/regular_file.hpp"
#include "file_helpers.hpp"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

using test_files::write_file;

class RegularFileTest : public test_files::FolderTest {
protected:
    void SetUp() override {
        // A read that waits for ever ends the test run instead of hanging it.
        ::alarm(20);
    }
    // Cancels the pending alarm, so the 20 seconds count for each test alone and cannot run out in
    // a later one.
    void TearDown() override { ::alarm(0); }
};

constexpr std::size_t kGenerous = std::size_t{1} << 20;

TEST_F(RegularFileTest, OnlyRegularFilesAreReadAndNothingWaits) {
    // No process opens this pipe for writing, so a plain blocking open for reading would wait here
    // until the alarm.
    ASSERT_EQ(::mkfifo(at("pipe.ach").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.ach");
    fs::create_symlink(dir_ / "pipe.ach", dir_ / "to-pipe.ach");
    // /dev/null would read as empty and /dev/zero would never end, so the kind of file has to
    // decide, also behind a link.
    for (const std::string& path :
         {at("pipe.ach"), at("to-pipe.ach"), at("zero.ach"), std::string("/dev/zero"),
          std::string("/dev/urandom"), std::string("/dev/null")}) {
        auto content = read_regular_file(path, kGenerous);
        ASSERT_FALSE(content.has_value()) << path;
        EXPECT_EQ(content.error().kind, FileReadError::Kind::NotRegular) << path;
        EXPECT_EQ(content.error().text(), "not a regular file");
    }
}

TEST_F(RegularFileTest, SystemFailuresCarryTheirErrno) {
    fs::create_directory(dir_ / "folder");
    write_file(dir_ / "file", "x");
    struct Case {
        std::string path;
        int error;
    };
    // A folder counts as a system failure with EISDIR, not as NotRegular. The last path holds a
    // NUL byte: cut there, it would name the existing file, so EINVAL shows that the whole string
    // was looked at.
    const std::vector<Case> cases = {
        {at("missing"), ENOENT},
        {at("file") + "/below", ENOTDIR},
        {at("folder"), EISDIR},
        {at("file") + std::string(1, '\0') + "x", EINVAL},
    };
    for (const Case& c : cases) {
        auto content = read_regular_file(c.path, kGenerous);
        ASSERT_FALSE(content.has_value()) << c.path;
        EXPECT_EQ(content.error().kind, FileReadError::Kind::System) << c.path;
        EXPECT_EQ(content.error().error, c.error) << c.path;
        EXPECT_EQ(content.error().text(), std::generic_category().message(c.error));
    }
}

TEST_F(RegularFileTest, ContentUpToTheBoundIsReadWholeAndOneByteMoreIsRefused) {
    struct Case {
        std::string content;
        std::size_t limit;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"", 0, true},
        {"a", 1, true},
        {"a", 0, false},
        {"ab", 1, false},
        {std::string(100000, 'x'), 100000, true},
        {std::string(100001, 'x'), 100000, false},
        {std::string(3 << 20, 'y'), 3 << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.content.size()) + " bytes, limit " + std::to_string(c.limit));
        write_file(dir_ / "f", c.content);
        auto content = read_regular_file(at("f"), c.limit);
        ASSERT_EQ(content.has_value(), c.fits);
        if (c.fits) {
            EXPECT_TRUE(*content == c.content);
        } else {
            EXPECT_EQ(content.error().kind, FileReadError::Kind::TooLarge);
            EXPECT_EQ(content.error().text(),
                      "the file exceeds the limit of " + std::to_string(c.limit) + " bytes");
        }
    }
}

TEST_F(RegularFileTest, TheBoundFollowsTheFirstBytes) {
    // The head must be exactly two bytes for GZ to match. So g has limit 8 and just fits, p has
    // limit 4 and is refused with it, and the single byte of short matches nothing and fits under
    // 4.
    auto limit = [](std::string_view head) -> std::size_t { return head == "GZ" ? 8 : 4; };
    write_file(dir_ / "g", "GZ345678");
    write_file(dir_ / "p", "PL345678");
    write_file(dir_ / "short", "G");
    EXPECT_EQ(read_regular_file(at("g"), limit).value(), "GZ345678");
    EXPECT_EQ(read_regular_file(at("p"), limit).error().limit, 4u);
    EXPECT_EQ(read_regular_file(at("short"), limit).value(), "G");
}

TEST_F(RegularFileTest, AHugeFileIsRefusedWithoutBeingRead) {
    // Sparse: a read of it would take minutes and the memory of its size.
    {
        write_file(dir_ / "huge", "");
        fs::resize_file(dir_ / "huge", std::uintmax_t{1} << 40);
    }
    auto content = read_regular_file(at("huge"), std::size_t{128} << 20);
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error().kind, FileReadError::Kind::TooLarge);
}

TEST_F(RegularFileTest, TheReportedSizeDoesNotBoundTheRead) {
    // Files of /proc report a size of 0 and hold more; a growing file is no different.
    auto whole = read_regular_file("/proc/self/maps", kGenerous);
    ASSERT_TRUE(whole.has_value());
    // The second read depends on this: with more than 100 bytes there, a limit of 100 has to
    // refuse, though a reported size of 0 would pass it.
    EXPECT_GT(whole->size(), 100u);
    auto bounded = read_regular_file("/proc/self/maps", 100);
    ASSERT_FALSE(bounded.has_value());
    EXPECT_EQ(bounded.error().kind, FileReadError::Kind::TooLarge);
}

} // namespace
} // namespace veltrane
