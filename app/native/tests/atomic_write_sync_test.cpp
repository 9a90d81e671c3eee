// What write_atomic forces to the device, and when, and how it names its temporary file. fsync
// and rename are replaced in this test program by versions that note each call before doing the
// real work, so the order of the writer's steps can be seen; pathconf can report a folder's limit
// on names.

#include "commands/atomic_write.hpp"
#include "file_helpers.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string>* g_calls = nullptr;

// When set, what pathconf reports as any folder's limit on the length of names.
long g_name_max = 0;
std::string g_name_max_asked;

std::string path_of_descriptor(int fd) {
    char target[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? "?" : std::string(target, static_cast<std::size_t>(length));
}

} // namespace

extern "C" int fsync(int fd) {
    if (g_calls != nullptr) {
        g_calls->push_back("fsync " + path_of_descriptor(fd));
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (g_calls != nullptr) {
        g_calls->push_back(std::string("rename ") + from + " " + to);
    }
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" long pathconf(const char* path, int name) noexcept {
    if (g_name_max != 0 && name == _PC_NAME_MAX) {
        g_name_max_asked = path;
        return g_name_max;
    }
    using Pathconf = long (*)(const char*, int);
    static const auto real = reinterpret_cast<Pathconf>(::dlsym(RTLD_NEXT, "pathconf"));
    return real(path, name);
}

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::write_file;

class AtomicWriteSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "atomic-sync-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
    }
    void TearDown() override {
        g_calls = nullptr;
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::vector<std::string> calls_of_write(const std::string& path) {
        std::vector<std::string> calls;
        g_calls = &calls;
        auto result = write_atomic(path, "content");
        g_calls = nullptr;
        EXPECT_TRUE(result.has_value()) << result.error();
        return calls;
    }

    fs::path dir_;
};

std::string pid_text() {
    return std::to_string(::getpid());
}

TEST_F(AtomicWriteSyncTest, TheFolderIsSyncedAfterTheRename) {
    const std::string target = (dir_ / "a.ach").string();
    const std::string temp = target + ".tmp-" + pid_text();
    EXPECT_EQ(calls_of_write(target), (std::vector<std::string>{
                                          "fsync " + temp,
                                          "rename " + temp + " " + target,
                                          "fsync " + dir_.string(),
                                      }));
}

TEST_F(AtomicWriteSyncTest, ABareNameSyncsTheCurrentFolder) {
    fs::path previous = fs::current_path();
    fs::current_path(dir_);
    std::vector<std::string> calls = calls_of_write("a.ach");
    fs::current_path(previous);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], "fsync " + dir_.string());
}

TEST_F(AtomicWriteSyncTest, ALinkSyncsTheFolderOfTheFileItNames) {
    fs::create_directory(dir_ / "real");
    fs::create_symlink("real/a.ach", dir_ / "link.ach");
    std::vector<std::string> calls = calls_of_write((dir_ / "link.ach").string());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "rename " + (dir_ / "real" / "a.ach.tmp-").string() + pid_text() + " " +
                            (dir_ / "real" / "a.ach").string());
    EXPECT_EQ(calls[2], "fsync " + (dir_ / "real").string());
}

// The temporary name fits the limit of the folder it is made in, not merely the system's.
TEST_F(AtomicWriteSyncTest, TheTemporaryNameFitsTheFoldersLimitOnNames) {
    fs::create_directory(dir_ / "real");
    fs::create_symlink("real/" + std::string(36, 'n') + ".ach", dir_ / "link.ach");
    const fs::path target = dir_ / "real" / (std::string(36, 'n') + ".ach");
    const std::string suffix = ".tmp-" + pid_text();
    g_name_max = 40;
    std::vector<std::string> calls = calls_of_write((dir_ / "link.ach").string());
    g_name_max = 0;
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(g_name_max_asked, (dir_ / "real").string());
    EXPECT_EQ(calls[1],
              "rename " +
                  (dir_ / "real" / (std::string(40 - suffix.size(), 'n') + suffix)).string() + " " +
                  target.string());
    EXPECT_EQ(read_file(target), "content");
}

} // namespace
} // namespace veltrane
