/*
 * Tests write_atomic, which fills a temporary file beside the target and renames it into place,
 * together with write_atomic_with_clock and atomic_write_target. The tests prepare files, links or
 * process state in the fixture's folder, make the call, then compare the error text, the contents
 * and the names left in the folder, so that a stray temporary file shows up. CreationWatch
 * supplies the temporary names, which are gone again by the time a call returns. Umask, current
 * folder, signal handling and the file size limit belong to the whole process, so they are put
 * back before the call's result is asserted. Cases about other users need root and are skipped
 * without it.
 */
#include "commands/atomic_write.hpp"
#include "file_helpers.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// Builds the expected system message from an errno value, so the tests compare whole error strings
// without fixing the wording of the platform's library.
std::string os_text(int error) {
    return std::generic_category().message(error);
}
// Reads the id of the calling process. Expected temporary names must be built in the process that
// makes the save, since a forked child has another id.
std::string pid_text() {
    return std::to_string(::getpid());
}

using test_files::names_in;
using test_files::read_file;
using test_files::write_file;

// Tests reach the same folder in two ways: dir_ is a path for the file system calls, and at(name)
// gives the string handed to the functions under test.
class AtomicWriteTest : public test_files::FolderTest {};

// Records the names created in a folder while it lives.
class CreationWatch {
public:
    // IN_NONBLOCK makes a read on an empty queue fail at once instead of waiting, which is what
    // ends the loop in created(). Watching IN_CREATE alone leaves out the final rename, which the
    // kernel reports as a move and not as a creation.
    explicit CreationWatch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
    }
    ~CreationWatch() { ::close(fd_); }
    // Drains the queue, so a second call gives only the names created since the first. The names
    // come in the order of their creation.
    std::vector<std::string> created() {
        std::vector<std::string> names;
        // The kernel packs several events into one read, and the alignment is what lets the bytes
        // be viewed as inotify_event in place.
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->len > 0) {
                    // The name is padded with null bytes up to event->len, so it is taken as a C
                    // string that ends at the first of them.
                    names.emplace_back(event->name);
                }
                // Events vary in length: the next one starts after the fixed header plus the
                // padded name. Stepping by the header alone would land inside the name.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

TEST_F(AtomicWriteTest, StoresExactlyTheBytesAndLeavesNothingElse) {
    struct Case {
        const char* what;
        std::optional<std::string> old_content;
        std::string bytes;
    };
    // Each case aims at a different slip: 5 bytes over 10000 would show a missing truncation, the
    // explicit length 5 keeps the leading null byte in the string, and 3 << 20 is 3 MiB, enough to
    // expose a write that stops part of the way.
    const std::vector<Case> cases = {
        {"new target", std::nullopt, "hello"},
        {"replaces a longer file", std::string(10000, 'x'), "short"},
        {"empty bytes give an empty file", std::string("old"), ""},
        {"binary bytes", std::nullopt, std::string("\0\xFF\xFE\r\n", 5)},
        {"large content", std::nullopt, std::string(3 << 20, 'z')},
    };
    for (const Case& c : cases) {
        // Starting from an empty folder makes nullopt really mean that there is no target, and
        // keeps the previous case's file out of the name check.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        if (c.old_content) {
            write_file(dir_ / "a.ach", *c.old_content);
        }
        auto result = write_atomic(at("a.ach"), c.bytes);
        ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of content, as
        // EXPECT_EQ would.
        EXPECT_TRUE(read_file(dir_ / "a.ach") == c.bytes) << c.what;
        EXPECT_EQ(names_in(dir_), std::set<std::string>{"a.ach"}) << c.what;
    }
}

TEST_F(AtomicWriteTest, NewFileTakesTheModeOfTheTargetItReplaces) {
    // With a usual umask of 022 a new file would get 0644 anyway, so it is the other three modes
    // that prove the mode was copied from the old file.
    for (fs::perms mode : {fs::perms(0640), fs::perms(0600), fs::perms(0755), fs::perms(0644)}) {
        write_file(dir_ / "a.ach", "old");
        fs::permissions(dir_ / "a.ach", mode);
        ASSERT_TRUE(write_atomic(at("a.ach"), "new").has_value());
        EXPECT_EQ(fs::status(dir_ / "a.ach").permissions(), mode);
        EXPECT_EQ(read_file(dir_ / "a.ach"), "new");
        fs::remove(dir_ / "a.ach");
    }
    // With no target, the creation mode 0666 under the process's umask.
    const struct {
        // The expected mode is 0666 with the umask's bits cleared. For 0266 that leaves 0400, so
        // the content has to get into a file whose final mode lets nobody write.
        mode_t umask;
        fs::perms mode;
    } fresh[] = {
        {022, fs::perms(0644)}, {077, fs::perms(0600)},  {002, fs::perms(0664)},
        {0, fs::perms(0666)},   {0266, fs::perms(0400)},
    };
    for (const auto& c : fresh) {
        // The mask applies to the whole process. It is restored right after the call, before an
        // assertion can leave the test and pass the changed mask on to later ones.
        mode_t mask = ::umask(c.umask);
        auto result = write_atomic(at("fresh.ach"), "x");
        ::umask(mask);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(fs::status(dir_ / "fresh.ach").permissions(), c.mode) << std::oct << c.umask;
        EXPECT_EQ(read_file(dir_ / "fresh.ach"), "x");
        // Without the removal the next round would find a target and copy its mode instead of
        // using the new umask.
        fs::remove(dir_ / "fresh.ach");
    }
}

TEST_F(AtomicWriteTest, PathsWithoutAFileNameAreRefusedBeforeAnythingIsMade) {
    // These end in nothing that can name a file: an empty path, the root, or a last component of
    // dot or dot-dot. The folder "sub" does not exist, yet the expected answer is the same refusal
    // and not a missing-folder error.
    const std::vector<std::string> paths = {
        "", "/", "//", "..", ".", "./", at(".."), at("sub/.."), "/.",
    };
    for (const std::string& path : paths) {
        auto result = write_atomic(path, "x");
        ASSERT_FALSE(result.has_value()) << path;
        // The message starts with the path exactly as the caller gave it, so the empty path yields
        // just ": not a file name".
        EXPECT_EQ(result.error(), path + ": not a file name");
    }
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(AtomicWriteTest, PathWithANulIsRefusedRatherThanWrittenUnderItsPrefix) {
    // The null byte sits inside the std::string, whose length still covers ".csv". A system call
    // would stop at the null and see only "evil.txt", a file the caller did not name.
    const std::string path = at("evil.txt") + std::string(1, '\0') + ".csv";
    auto result = write_atomic(path, "x");
    ASSERT_FALSE(result.has_value());
    // Both strings carry the embedded null, and the comparison runs over their full lengths.
    EXPECT_EQ(result.error(), path + ": not a file name");
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(AtomicWriteTest, TrailingSlashesAndDotComponentsDoNotCount) {
    // The kernel refuses to open a regular file through a path with a trailing slash, so these
    // endings have to be dropped before the file is used. Each path also serves as the content,
    // which shows that every round really wrote.
    for (const std::string& path : {at("a.ach") + "/", at("a.ach") + "/.", at("a.ach") + "//./"}) {
        ASSERT_TRUE(write_atomic(path, path).has_value()) << path;
        EXPECT_EQ(read_file(dir_ / "a.ach"), path);
        EXPECT_EQ(names_in(dir_), std::set<std::string>{"a.ach"});
    }
}

TEST_F(AtomicWriteTest, BareFileNameIsWrittenThroughTheFirstTemporaryNameInTheCurrentFolder) {
    fs::path previous = fs::current_path();
    // The current folder is shared by the whole process, so it is changed only around the call and
    // restored before the assertions.
    fs::current_path(dir_);
    CreationWatch watch(dir_);
    auto result = write_atomic("a.ach", "bare");
    fs::current_path(previous);
    ASSERT_TRUE(result.has_value()) << result.error();
    // The first attempt uses the plain suffix with the process id. The exact one-element list also
    // proves that no other file was created on the way.
    EXPECT_EQ(watch.created(), std::vector<std::string>{"a.ach.tmp-" + pid_text()});
    EXPECT_EQ(read_file(dir_ / "a.ach"), "bare");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"a.ach"});
}

TEST_F(AtomicWriteTest, LeftoverTemporaryNameOfThisProcessIsSteppedOver) {
    // This is the very name the first attempt would use, so creating it must fail and the call
    // must go on to a second attempt.
    const std::string leftover = "a.ach.tmp-" + pid_text();
    write_file(dir_ / leftover, "left over");
    write_file(dir_ / "a.ach", "old");
    // The watch starts after both files are in place, so whatever it records comes from the save.
    CreationWatch watch(dir_);
    auto result = write_atomic(at("a.ach"), "new");
    ASSERT_TRUE(result.has_value()) << result.error();
    std::vector<std::string> created = watch.created();
    ASSERT_EQ(created.size(), 1u);
    // The second attempt adds its number, 1, and a clock value of one to nine digits without a
    // leading zero. The value is not known here, so only its form is checked.
    EXPECT_TRUE(std::regex_match(created[0], std::regex(leftover + "-1-(0|[1-9][0-9]{0,8})")))
        << created[0];
    EXPECT_EQ(read_file(dir_ / "a.ach"), "new");
    EXPECT_EQ(read_file(dir_ / leftover), "left over");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"a.ach", leftover}));
}

// A name as long as the folder allows leaves no room for the temporary suffix: the temporary name
// is the file name cut short in front of the suffix, never inside a UTF-8 sequence.
TEST_F(AtomicWriteTest, ANameOfTheLongestLengthIsSavedInPlace) {
    const std::size_t limit = 255; // the test folder's file system limit on names
    const std::string suffix = ".tmp-" + pid_text();
    // The bytes of the file name that fit in front of the first suffix. With process id 4200 the
    // suffix ".tmp-4200" takes 9 bytes and keep is 246, so the results depend on how many digits
    // the id has.
    const std::size_t keep = limit - suffix.size();
    auto repeat = [](const std::string& text, int count) {
        std::string repeated;
        for (int i = 0; i < count; ++i) {
            repeated += text;
        }
        return repeated;
    };
    // A name whose cut at `keep` bytes would fall `into` bytes inside the character `ch`.
    auto cut_inside = [&](const std::string& ch, std::size_t into) {
        // The second copy of the character starts at keep - into. With keep 246, a three-byte
        // character and into 1, there are 242 letters, then characters at 242 and 245, so a cut at
        // 246 falls one byte into the second and must move back to 245.
        std::string name = std::string(keep - into - ch.size(), 'a') + ch + ch;
        // Filling up to the limit with single-byte letters leaves the bytes around the cut
        // untouched.
        name.resize(limit, 'z');
        return name;
    };
    struct Case {
        std::string what;
        std::string name;
        std::size_t cut; // the bytes of the name that the temporary name keeps
    };
    // The counts bring each name to 255 bytes: 126 * 2 + 3, 85 * 3 and 63 * 4 + 3. The expected
    // cut rounds keep down to a whole character: with keep 246 the four-byte case keeps 244.
    std::vector<Case> cases = {
        {"ASCII", std::string(251, 'a') + ".ach", keep},
        {"two-byte characters", repeat("\u00e9", 126) + "\u20ac", keep - keep % 2},
        {"three-byte characters", repeat("\u20ac", 85), keep - keep % 3},
        {"four-byte characters", repeat("\U0001D11E", 63) + "\u20ac", keep - keep % 4},
    };
    // The uniform names reach only the cut position that this run's process id happens to give.
    // These cases place a cut at each inner byte of a two-, three- and four-byte character
    // whatever the id.
    for (std::string ch : {"\u00e9", "\u20ac", "\U0001D11E"}) {
        for (std::size_t into = 1; into < ch.size(); ++into) {
            cases.push_back({"cut " + std::to_string(into) + " bytes into " + ch,
                             cut_inside(ch, into), keep - into});
        }
    }
    for (const Case& c : cases) {
        // Guards the table itself: a shorter name might leave room for the suffix, and the case
        // would then prove nothing.
        ASSERT_EQ(c.name.size(), limit) << c.what;
        write_file(dir_ / c.name, "old");
        CreationWatch watch(dir_);
        auto result = write_atomic(at(c.name), "new");
        ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
        // Checks the exact cut through the recorded name. A character split in the middle or one
        // dropped needlessly would both change it.
        EXPECT_EQ(watch.created(), std::vector<std::string>{c.name.substr(0, c.cut) + suffix})
            << c.what;
        EXPECT_EQ(read_file(dir_ / c.name), "new") << c.what;
        EXPECT_EQ(names_in(dir_), std::set<std::string>{c.name}) << c.what;
        fs::remove(dir_ / c.name);
    }

    // A later attempt's longer suffix is made room for as well.
    const std::string name = std::string(251, 'b') + ".ach";
    // The name of the first attempt, created below so that the call has to move on to the longer
    // suffix "-1-4200". That suffix is 7 bytes longer, so the file name has to be cut 7 bytes
    // earlier.
    const std::string first = name.substr(0, keep) + suffix;
    const std::string later_suffix = suffix + "-1-4200";
    write_file(dir_ / first, "taken");
    CreationWatch watch(dir_);
    // A clock that gives the same number each time makes the second attempt's name predictable.
    auto result = write_atomic_with_clock(at(name), "new", [] { return std::uint32_t{4200}; });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(watch.created(),
              std::vector<std::string>{name.substr(0, limit - later_suffix.size()) + later_suffix});
    EXPECT_EQ(read_file(dir_ / name), "new");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{name, first}));
}

TEST_F(AtomicWriteTest, SixteenTakenNamesEndTheCall) {
    // With a fixed clock the names of all attempts are known beforehand, so they can be taken one
    // by one.
    auto fixed_clock = [] { return std::uint32_t{4200}; };
    const std::string base = "a.ach.tmp-" + pid_text();
    auto take_names = [&](int count) {
        for (int attempt = 0; attempt < count; ++attempt) {
            // Attempt 0 has the plain name and later ones carry their number and the clock value,
            // as in "-1-4200". A count of 16 therefore ends with "-15-4200".
            std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt) + "-4200";
            write_file(dir_ / name, "taken");
        }
    };
    write_file(dir_ / "a.ach", "old");

    // Takes attempts 0 to 14, which leaves "-15-4200" as the single name the call can create.
    take_names(15); // the last attempt is still free
    ASSERT_TRUE(write_atomic_with_clock(at("a.ach"), "new", fixed_clock).has_value());
    EXPECT_EQ(read_file(dir_ / "a.ach"), "new");
    // The last name was used and then renamed onto the target, so it is free again.
    EXPECT_FALSE(fs::exists(dir_ / (base + "-15-4200")));

    // Writes the first 15 names again and adds "-15-4200", which leaves no attempt to succeed.
    take_names(16);
    auto result = write_atomic_with_clock(at("a.ach"), "newer", fixed_clock);
    ASSERT_FALSE(result.has_value());
    // No single temporary name is to blame, so the message names the target instead.
    EXPECT_EQ(result.error(), at("a.ach") + ": could not create a temporary file next to it");
    EXPECT_EQ(read_file(dir_ / "a.ach"), "new");
    // The 16 taken names and the target: the failed call added nothing and removed nothing.
    EXPECT_EQ(names_in(dir_).size(), 17u);
}

TEST_F(AtomicWriteTest, MissingFolderFailsOnTheFirstCreationWithTheTemporaryPath) {
    CreationWatch watch(dir_);
    const std::string target = at("missing") + "/a.ach";
    auto result = write_atomic(target, "x");
    ASSERT_FALSE(result.has_value());
    // A missing folder is no reason to try another name, so the error carries the path of the
    // first attempt, without an attempt number.
    EXPECT_EQ(result.error(), target + ".tmp-" + pid_text() + ": " + os_text(ENOENT));
    EXPECT_TRUE(names_in(dir_).empty());
    // The watch would also reveal a "missing" folder that was made and removed again, which the
    // name check above cannot see.
    EXPECT_TRUE(watch.created().empty());
}

// After the temporary file exists, each failure reports the system's text alone, leaves the old
// target as it was and removes the temporary file.
void expect_failed_replacement(const fs::path& dir, const std::string& target,
                               const std::string& old_content, std::string_view bytes,
                               int expected_errno) {
    // An ASSERT in this helper ends only the helper, so a caller's own checks still run after a
    // failure here.
    auto result = write_atomic(target, bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), os_text(expected_errno));
    // When the target is a directory there is no content to compare, and old_content is ignored.
    if (fs::is_regular_file(target)) {
        EXPECT_EQ(read_file(target), old_content);
    }
    // The folder must hold nothing but the target beforehand, since the one name expected here is
    // the target's own.
    EXPECT_EQ(names_in(dir), std::set<std::string>{fs::path(target).filename().string()});
}

TEST_F(AtomicWriteTest, DirectoryAtTheTargetRefusesTheRename) {
    fs::create_directory(dir_ / "a.ach");
    write_file(dir_ / "a.ach" / "inside", "kept");
    // The temporary file can be created and filled; it is the rename of a file over a directory
    // that the system refuses with EISDIR.
    expect_failed_replacement(dir_, at("a.ach"), "", "new", EISDIR);
    EXPECT_TRUE(fs::is_directory(dir_ / "a.ach"));
    EXPECT_EQ(read_file(dir_ / "a.ach" / "inside"), "kept");
}

TEST_F(AtomicWriteTest, WriteBeyondTheFileSizeLimitFails) {
    write_file(dir_ / "a.ach", "old content");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with EFBIG instead and the error can be reported.
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The 64 KiB to
    // be written are well beyond 4096 bytes, while the old content is already in place.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = write_atomic(at("a.ach"), std::string(64 * 1024, 'n'));
    // The limit holds for every file the process writes, so it is lifted before anything else is
    // done.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), os_text(EFBIG));
    EXPECT_EQ(read_file(dir_ / "a.ach"), "old content");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"a.ach"});
}

TEST_F(AtomicWriteTest, FullFileSystemFailsTheWrite) {
    fs::path mount_point = dir_ / "small";
    fs::create_directory(mount_point);
    // Mounting needs privileges that a test run may not have, so a refusal skips the test instead
    // of failing it.
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << os_text(errno);
    }
    // Declared only once the mount has succeeded, and run when the test body is left, even through
    // a failed assertion. MNT_DETACH takes the mount out of the tree even if something still uses
    // it.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount_point};
    write_file(mount_point / "a.ach", "old content");
    // 1 MiB cannot fit into the 64 KiB file system, so space runs out while the temporary file is
    // being filled.
    expect_failed_replacement(mount_point, (mount_point / "a.ach").string(), "old content",
                              std::string(1 << 20, 'n'), ENOSPC);
}

// --- Symbolic links --------------------------------------------------------------------------

TEST_F(AtomicWriteTest, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directory(dir_ / "real");
    fs::create_directory(dir_ / "links");
    write_file(dir_ / "real" / "real.ach", "old");
    fs::permissions(dir_ / "real" / "real.ach", fs::perms(0640));
    struct Case {
        const char* what;
        std::string link;         // in links/
        std::string link_content; // what it points to
    };
    // The relative link only leads to the file when read from links/, where it lies, and not from
    // the current folder. The chain needs two steps: chain.ach to rel.ach to ../real/real.ach.
    const std::vector<Case> cases = {
        {"relative link", "rel.ach", "../real/real.ach"},
        {"absolute link", "abs.ach", (dir_ / "real" / "real.ach").string()},
        {"chain of links", "chain.ach", "rel.ach"},
    };
    for (const Case& c : cases) {
        fs::create_symlink(c.link_content, dir_ / "links" / c.link);
    }
    for (const Case& c : cases) {
        // The watch is on the real file's folder. A temporary file made beside the link would be
        // missing from its list.
        CreationWatch watch(dir_ / "real");
        auto result = write_atomic((dir_ / "links" / c.link).string(), c.what);
        ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
        EXPECT_TRUE(fs::is_symlink(dir_ / "links" / c.link)) << c.what;
        EXPECT_EQ(fs::read_symlink(dir_ / "links" / c.link), c.link_content) << c.what;
        EXPECT_EQ(read_file(dir_ / "real" / "real.ach"), c.what);
        EXPECT_EQ(fs::status(dir_ / "real" / "real.ach").permissions(), fs::perms(0640));
        // The temporary file lay beside the file replaced.
        EXPECT_EQ(watch.created(), std::vector<std::string>{"real.ach.tmp-" + pid_text()});
        EXPECT_EQ(names_in(dir_ / "real"), std::set<std::string>{"real.ach"});
    }
    EXPECT_EQ(names_in(dir_ / "links"), (std::set<std::string>{"rel.ach", "abs.ach", "chain.ach"}));
}

TEST_F(AtomicWriteTest, ADanglingLinkCreatesItsTarget) {
    // The link's text is relative, so the file it names has to appear in the link's own folder,
    // and the link must not be replaced by a regular file.
    fs::create_symlink("made.ach", dir_ / "link.ach");
    ASSERT_TRUE(write_atomic(at("link.ach"), "new").has_value());
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ach"));
    EXPECT_EQ(read_file(dir_ / "made.ach"), "new");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"link.ach", "made.ach"}));
}

TEST_F(AtomicWriteTest, ALinkLoopIsRefusedBeforeAnythingIsMade) {
    fs::create_symlink("b.ach", dir_ / "a.ach");
    fs::create_symlink("a.ach", dir_ / "b.ach");
    auto result = write_atomic(at("a.ach"), "x");
    ASSERT_FALSE(result.has_value());
    // Each link points to the other, so following them has no end. The refusal names the path as
    // given, not the link where following stopped.
    EXPECT_EQ(result.error(), at("a.ach") + ": " + os_text(ELOOP));
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"a.ach", "b.ach"}));
}

struct TargetCase {
    const char* what;
    std::string path;
    std::string target; // the file written, in dir_
};

// A reader that must see what the next save replaces is given that very file, also where the
// kernel would not open the path as it stands.
TEST_F(AtomicWriteTest, TheTargetIsTheFileAWriteReplaces) {
    fs::create_directory(dir_ / "real");
    write_file(dir_ / "real" / "real.ach", "old");
    // These links end in a slash or a dot, which the kernel accepts only for a directory, so
    // opening them fails although the file exists. The endings inside a link's text have to be
    // dropped just like those in the caller's path.
    fs::create_symlink(dir_ / "real" / "real.ach/", dir_ / "slashed.ach");
    fs::create_symlink("real/real.ach/.", dir_ / "dotted.ach");
    fs::create_symlink("dotted.ach", dir_ / "chain.ach");
    fs::create_symlink("real/made.ach/", dir_ / "dangling.ach");
    const std::vector<TargetCase> cases = {
        {"a file", at("real/real.ach"), "real/real.ach"},
        {"a file with a trailing slash", at("real/real.ach") + "//.", "real/real.ach"},
        {"a link ending in a slash", at("slashed.ach"), "real/real.ach"},
        {"a chain to a link ending in a dot", at("chain.ach"), "real/real.ach"},
        {"a dangling link ending in a slash", at("dangling.ach"), "real/made.ach"},
        {"a file not yet made", at("real/new.ach"), "real/new.ach"},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = atomic_write_target(c.path);
        ASSERT_TRUE(target.has_value()) << target.error();
        // Both sides are normalized, since the same file may be spelled in different ways. The
        // weak form is needed because some of the targets do not exist yet.
        EXPECT_EQ(fs::weakly_canonical(*target), fs::weakly_canonical(dir_ / c.target));
        ASSERT_TRUE(write_atomic(c.path, c.what).has_value());
        // Reading through the path reported before the save shows that the save replaced that very
        // file.
        EXPECT_EQ(read_file(*target), c.what);
    }
    fs::create_symlink("loop.ach", dir_ / "loop.ach");
    for (const std::string& path : {std::string("/"), at("sub/.."), at("loop.ach")}) {
        auto target = atomic_write_target(path);
        ASSERT_FALSE(target.has_value()) << path;
        // The two functions must refuse the same paths with the same words.
        EXPECT_EQ(target.error(), write_atomic(path, "x").error());
    }
}

// --- Read-only targets, owner and mode ------------------------------------------------------

TEST_F(AtomicWriteTest, AReadOnlyTargetIsRefusedAndKept) {
    write_file(dir_ / "real.ach", "old");
    // A rename needs write permission on the folder and not on the file it replaces, so the system
    // alone would let the save through. The refusal has to come from a check of the target's mode.
    fs::permissions(dir_ / "real.ach", fs::perms(0444));
    fs::create_symlink("real.ach", dir_ / "link.ach");
    for (const std::string& path : {at("real.ach"), at("link.ach")}) {
        auto result = write_atomic(path, "new");
        ASSERT_FALSE(result.has_value()) << path;
        // For the link the message names the link, as the caller wrote it, and not the file behind
        // it.
        EXPECT_EQ(result.error(), path + ": " + os_text(EACCES));
        EXPECT_EQ(read_file(dir_ / "real.ach"), "old");
        EXPECT_EQ(fs::status(dir_ / "real.ach").permissions(), fs::perms(0444));
        EXPECT_EQ(names_in(dir_), (std::set<std::string>{"real.ach", "link.ach"}));
    }
}

// The superuser may write other users' files; only a file nobody may write is read-only for it.
TEST_F(AtomicWriteTest, TheSuperuserSavesAnotherUsersFileUnlessNobodyMayWriteIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    // In 0464 the owner may only read but the group may write. That one write bit is enough for
    // the superuser, while 0444 has none.
    const struct {
        const char* name;
        fs::perms mode;
        bool saved;
    } cases[] = {
        {"shared.ach", fs::perms(0644), true},
        {"group.ach", fs::perms(0464), true},
        {"locked.ach", fs::perms(0444), false},
    };
    for (const auto& c : cases) {
        write_file(dir_ / c.name, "old");
        ASSERT_EQ(::chown(at(c.name).c_str(), 54321, 54321), 0);
        fs::permissions(dir_ / c.name, c.mode);
        EXPECT_EQ(write_atomic(at(c.name), "new").has_value(), c.saved) << c.name;
        EXPECT_EQ(read_file(dir_ / c.name), c.saved ? "new" : "old") << c.name;
    }
}

// Runs `body` in a child process as an unprivileged user (its group has the same number, plus
// the supplementary `groups`) and gives the child's exit status.
template <class Body> int as_unprivileged_user(uid_t uid, std::vector<gid_t> groups, Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Status 99 marks a failure in this step, so the body must not return it.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(uid) != 0 ||
            ::setuid(uid) != 0) {
            ::_exit(99);
        }
        ::_exit(body());
    }
    // The child leaves through _exit, so it runs none of the parent's destructors or exit
    // handlers. Test failures recorded in the child would be lost, which is why the body reports
    // through its return value; 100 stands for a child that did not exit normally.
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST_F(AtomicWriteTest, AnUnprivilegedUserIsRefusedItsOwnReadOnlyFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    constexpr uid_t kUser = 54321;
    // The other user has to create and rename files in this folder, which root set up.
    fs::permissions(dir_, fs::perms(0777));
    for (const char* name : {"locked.ach", "open.ach"}) {
        write_file(dir_ / name, "old");
        ASSERT_EQ(::chown(at(name).c_str(), kUser, kUser), 0);
    }
    fs::permissions(dir_ / "locked.ach", fs::perms(0444));
    // Status 1 means the read-only file was not refused as expected, and 2 that the writable file
    // was not saved.
    int status = as_unprivileged_user(kUser, {}, [&] {
        auto refused = write_atomic(at("locked.ach"), "new");
        if (refused.has_value() || refused.error() != at("locked.ach") + ": " + os_text(EACCES)) {
            return 1;
        }
        return write_atomic(at("open.ach"), "new").has_value() ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir_ / "locked.ach"), "old");
    EXPECT_EQ(read_file(dir_ / "open.ach"), "new");
}

struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const Ownership&) const = default;
};

Ownership ownership_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a test can see whether
    // those were carried over. If stat fails, the zeroed struct gives zeros and the failure is
    // recorded.
    return {status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777)};
}

TEST_F(AtomicWriteTest, OwnerAndGroupAreKeptAndOnlyPermissionBitsCopied) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    struct Case {
        const char* what;
        Ownership before;
        Ownership after;
    };
    // The caller (root) is a member of group 0 only.
    const std::vector<Case> cases = {
        {"group-writable file of another owner", {54321, 0, 0664}, {54321, 0, 0664}},
        {"another owner and group", {54321, 54322, 0606}, {54321, 54322, 0606}},
        {"set-user-id and set-group-id bits", {0, 0, 06755}, {0, 0, 0755}},
        {"sticky bit", {0, 0, 01644}, {0, 0, 0644}},
    };
    for (const Case& c : cases) {
        write_file(dir_ / "a.ach", "old");
        ASSERT_EQ(::chown(at("a.ach").c_str(), c.before.owner, c.before.group), 0);
        // The mode is set after the owner because chown may clear the set-user-id and set-group-id
        // bits, and that case would then start without them.
        ASSERT_EQ(::chmod(at("a.ach").c_str(), c.before.mode), 0);
        auto result = write_atomic(at("a.ach"), "new");
        ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
        EXPECT_EQ(read_file(dir_ / "a.ach"), "new") << c.what;
        EXPECT_TRUE(ownership_of(dir_ / "a.ach") == c.after) << c.what;
        fs::remove(dir_ / "a.ach");
    }
}

TEST_F(AtomicWriteTest, AnUnprivilegedUserKeepsTheGroupOfAnotherOwnersFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // Three different numbers, so that the saving user, the old owner and the team cannot be
    // mistaken for one another in the final check.
    constexpr uid_t kUser = 54321;
    constexpr uid_t kOwner = 54323;
    constexpr gid_t kTeam = 54324;
    fs::permissions(dir_, fs::perms(0777));
    write_file(dir_ / "shared.ach", "old");
    ASSERT_EQ(::chown(at("shared.ach").c_str(), kOwner, kTeam), 0);
    ASSERT_EQ(::chmod(at("shared.ach").c_str(), 0664), 0);
    // The user belongs to the file's group besides its own: the new file, made in the user's own
    // group, goes back to the team; the owner the system does not let the user give away.
    int status = as_unprivileged_user(
        kUser, {kTeam}, [&] { return write_atomic(at("shared.ach"), "new").has_value() ? 0 : 1; });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir_ / "shared.ach"), "new");
    // The new file belongs to the user who saved it, while the group and the mode 0664 are kept,
    // so the rest of the team can still write to it.
    EXPECT_TRUE(ownership_of(dir_ / "shared.ach") == (Ownership{kUser, kTeam, 0664}));
}

// --- Other writers' temporary files --------------------------------------------------------

// The id of a process that has ended.
pid_t ended_process() {
    // Waiting for the child removes its entry from the process table, so the id belongs to no
    // process when it is returned, though the system may hand it out again later.
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// A process id that no process here has: ids stay below the system's pid_max.
std::string unused_process_id() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    long pid_max = 0;
    in >> pid_max;
    // If the file cannot be read, pid_max stays 0 and the fixed number is used.
    return std::to_string(pid_max > 0 ? pid_max : 4194304);
}

// A temporary name whose process is unknown here may be a save in flight in a container, a
// sandbox or on another host that shares the folder, so a save touches no temporary file but its
// own; one left by a killed save stays where it is.
TEST_F(AtomicWriteTest, OtherWritersTemporaryFilesSurviveASave) {
    const std::string dead = std::to_string(ended_process());
    const std::string unused = unused_process_id();
    // A child that only waits gives an id that is in use for the whole save. It is killed right
    // after the call.
    pid_t live_child = ::fork();
    if (live_child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string live = std::to_string(live_child);
    // Some are names a save could have made, with attempts 1 to 15 and up to nine digits. Others
    // just miss the form: attempts 0 and 16, an empty number, ten digits or a leading zero. All
    // must survive alike.
    const std::vector<std::string> others = {
        "a.ach.tmp-" + dead + "-1-0",
        "a.ach.tmp-" + dead + "-15-999999999",
        "a.ach.tmp-" + unused,
        "a.ach.tmp-" + unused + "-2-100",
        "a.ach.tmp-" + live,
        "a.ach.tmp-" + live + "-3-4200",
        "a.ach.tmp-" + pid_text() + "-2-100", // this process's own, from an earlier save
        "b.ach.tmp-" + dead,                  // another target's
        "a.ach.tmp-" + dead + "x",
        "a.ach.tmp-0" + dead,
        "a.ach.tmp-" + dead + "-0-5",
        "a.ach.tmp-" + dead + "-16-5",
        "a.ach.tmp-" + dead + "-1-",
        "a.ach.tmp-" + dead + "-1-1000000000",
        "a.ach.tmp-" + dead + "-1-05",
        "a.ach.tmp-",
        "a.ach.tmp-0",
        "a.ach.tmp-99999999999",
        "xa.ach.tmp-" + dead,
    };
    // A writer elsewhere has created its temporary file and not yet filled or renamed it.
    const std::string in_flight = "a.ach.tmp-" + dead;
    // The file is empty and held open through the save, like one caught between creation and
    // filling.
    int theirs = ::open((dir_ / in_flight).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(theirs, 0) << os_text(errno);
    std::set<std::string> expected = {"a.ach", in_flight, "a.ach.tmp-" + dead + "-7-1"};
    write_file(dir_ / "a.ach", "old");
    for (const std::string& name : others) {
        write_file(dir_ / name, "theirs");
        expected.insert(name);
    }
    // A directory can carry a temporary name too, and it must stay as well.
    fs::create_directory(dir_ / ("a.ach.tmp-" + dead + "-7-1"));

    auto result = write_atomic(at("a.ach"), "new");
    ::kill(live_child, SIGKILL);
    ::waitpid(live_child, nullptr, 0);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(read_file(dir_ / "a.ach"), "new");
    // The whole set is compared, so both a removed file and a temporary file left by this save
    // would show.
    EXPECT_EQ(names_in(dir_), expected);
    for (const std::string& name : others) {
        EXPECT_EQ(read_file(dir_ / name), "theirs") << name;
    }

    // The other writer finishes its save, and the later rename wins.
    EXPECT_EQ(::write(theirs, "finished", 8), 8);
    ::close(theirs);
    // The bytes went in through the descriptor opened before the save, so finding them under the
    // target's name proves that the other writer's file was left intact and could still be
    // renamed.
    ASSERT_EQ(::rename((dir_ / in_flight).c_str(), at("a.ach").c_str()), 0) << os_text(errno);
    EXPECT_EQ(read_file(dir_ / "a.ach"), "finished");
}

TEST_F(AtomicWriteTest, OtherWritersTemporaryFilesBesideALinksTargetSurvive) {
    // The plain first name for real.ach, but with another process's id, so it does not stand in
    // the way of this save's first attempt.
    const std::string left_over = "real.ach.tmp-" + std::to_string(ended_process());
    fs::create_directory(dir_ / "real");
    write_file(dir_ / "real" / "real.ach", "old");
    write_file(dir_ / "real" / left_over, "left over");
    fs::create_symlink("real/real.ach", dir_ / "link.ach");
    ASSERT_TRUE(write_atomic(at("link.ach"), "new").has_value());
    EXPECT_EQ(read_file(dir_ / "real" / "real.ach"), "new");
    EXPECT_EQ(names_in(dir_ / "real"), (std::set<std::string>{"real.ach", left_over}));
    EXPECT_EQ(read_file(dir_ / "real" / left_over), "left over");
}

} // namespace
} // namespace veltrane
