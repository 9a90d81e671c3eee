// What write_atomic does to its temporary file, and when. fsync, rename, write, fchown, fchmod and
// pathconf are replaced in this test program by versions that note what they see before doing
// the real work, so the order of the writer's steps and the temporary file's mode at each of them
// can be seen.

#include "commands/atomic_write.hpp"
#include "file_helpers.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string>* g_calls = nullptr;

// The mode bits of the files under one folder at the steps that matter for who may read them.
struct ModesSeen {
    std::string folder;
    std::vector<mode_t> at_ownership_change; // before each fchown or fchmod
    std::vector<mode_t> at_write;            // before each write
};
ModesSeen* g_modes = nullptr;

// When set, what pathconf reports as any folder's limit on the length of names.
long g_name_max = 0;
std::string g_name_max_asked;

// When set, the process ends at its first fsync, as a save killed once its content is written.
bool g_end_at_fsync = false;

std::string path_of_descriptor(int fd) {
    char target[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length < 0 ? "?" : std::string(target, static_cast<std::size_t>(length));
}

void note_mode(std::vector<mode_t> ModesSeen::*list, int fd) {
    struct stat status {};
    if (g_modes != nullptr && path_of_descriptor(fd).starts_with(g_modes->folder + "/") &&
        ::fstat(fd, &status) == 0) {
        (g_modes->*list).push_back(status.st_mode & 07777);
    }
}

} // namespace

extern "C" int fsync(int fd) {
    if (g_end_at_fsync) {
        ::_exit(0);
    }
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

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    note_mode(&ModesSeen::at_write, fd);
    return ::syscall(SYS_write, fd, bytes, count);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept {
    note_mode(&ModesSeen::at_ownership_change, fd);
    return static_cast<int>(::syscall(SYS_fchown, fd, owner, group));
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    note_mode(&ModesSeen::at_ownership_change, fd);
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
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

class AtomicWriteSyncTest : public test_files::FolderTest {
protected:
    void TearDown() override { g_calls = nullptr; }
    std::vector<std::string> calls_of_write(const std::string& path) {
        std::vector<std::string> calls;
        g_calls = &calls;
        auto result = write_atomic(path, "content");
        g_calls = nullptr;
        EXPECT_TRUE(result.has_value()) << result.error();
        return calls;
    }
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

// A temporary file that more users may read than may read the target would show them the new
// content, and anyone who opens it then keeps reading whatever is written later. So it is made
// closed to group and others and takes its final mode before the first byte is written.
TEST_F(AtomicWriteSyncTest, TheTemporaryFileIsNeverMoreReadableThanTheTarget) {
    struct Case {
        const char* what;
        std::optional<mode_t> target; // none: a new file
        mode_t umask;
        mode_t mode; // of the saved file
    };
    const std::vector<Case> cases = {
        {"private target", 0600, 022, 0600},
        {"group-readable target", 0640, 002, 0640},
        {"target open to all", 0644, 077, 0644},
        {"executable target", 0750, 022, 0750},
        {"new file", std::nullopt, 022, 0644},
        {"new file, private umask", std::nullopt, 077, 0600},
        {"new file, group umask", std::nullopt, 002, 0664},
    };
    const fs::path target = dir_ / "a.ach";
    for (const Case& c : cases) {
        fs::remove(target);
        if (c.target) {
            write_file(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.target), 0);
        }
        ModesSeen seen{dir_.string(), {}, {}};
        mode_t mask = ::umask(c.umask);
        g_modes = &seen;
        auto result = write_atomic(target.string(), std::string(100000, 's'));
        g_modes = nullptr;
        ::umask(mask);
        ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
        ASSERT_FALSE(seen.at_ownership_change.empty()) << c.what;
        EXPECT_EQ(seen.at_ownership_change.front() & 077, 0u)
            << c.what << ": made " << std::oct << seen.at_ownership_change.front();
        ASSERT_FALSE(seen.at_write.empty()) << c.what;
        for (mode_t mode : seen.at_write) {
            EXPECT_EQ(mode, c.mode) << c.what << ": written while " << std::oct << mode;
        }
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode) << c.what;
    }
}

// A save killed midway leaves its temporary file, full, beside the target: no more readable than
// the target, and left where it is by later saves.
TEST_F(AtomicWriteSyncTest, ASaveKilledMidwayLeavesAFileAsPrivateAsTheTarget) {
    const fs::path target = dir_ / "a.ach";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    mode_t mask = ::umask(022);
    pid_t child = ::fork();
    if (child == 0) {
        g_end_at_fsync = true;
        (void)write_atomic(target.string(), "secret");
        ::_exit(1);
    }
    ::umask(mask);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const fs::path left = dir_ / ("a.ach.tmp-" + std::to_string(child));
    struct stat left_status {};
    ASSERT_EQ(::stat(left.c_str(), &left_status), 0);
    EXPECT_EQ(left_status.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(left), "secret");

    ASSERT_TRUE(write_atomic(target.string(), "new").has_value());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(left), "secret");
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
