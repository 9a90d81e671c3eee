#include "commands/atomic_write.hpp"

#include "commands/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace veltrane {
namespace {

constexpr int kAttempts = 16;
// As the kernel's own limit on following links in one lookup.
constexpr int kMaxLinkHops = 40;

std::string os_text(int error) {
    return std::generic_category().message(error);
}

// The last component of a POSIX path, with the folder before it. Repeated and trailing slashes and
// "." components do not count; a path that ends in ".." or names a root has no file name.
struct SplitPath {
    std::string folder; // empty: the current folder
    std::string name;   // empty: no file name
};

SplitPath split_path(std::string_view path) {
    std::string_view rest = path;
    while (true) {
        while (!rest.empty() && rest.back() == '/') {
            rest.remove_suffix(1);
        }
        std::size_t slash = rest.rfind('/');
        std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (last == "." && slash != std::string_view::npos) {
            rest = rest.substr(0, slash + 1);
            if (rest.find_first_not_of('/') == std::string_view::npos) {
                return {}; // "/." is the root
            }
            continue;
        }
        if (last.empty() || last == "." || last == "..") {
            return {};
        }
        std::string_view folder =
            slash == std::string_view::npos ? std::string_view{} : rest.substr(0, slash);
        if (slash != std::string_view::npos && folder.empty()) {
            folder = "/";
        }
        while (folder.size() > 1 && folder.back() == '/') {
            folder.remove_suffix(1);
        }
        return {std::string(folder), std::string(last)};
    }
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::uint32_t wall_clock_nanoseconds() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(now.tv_nsec);
}

// Writes everything; an interrupted write is resumed and one that stores nothing is a failure.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The content of the symbolic link at `path`, or the errno.
Expected<std::string, int> link_content(const std::string& path) {
    std::string content(256, '\0');
    for (;;) {
        ssize_t length = ::readlink(path.c_str(), content.data(), content.size());
        if (length < 0) {
            return unexpected(errno);
        }
        if (static_cast<std::size_t>(length) < content.size()) {
            content.resize(static_cast<std::size_t>(length));
            return content;
        }
        content.resize(content.size() * 2);
    }
}

// The file a chain of symbolic links finally names, so that saving through a link replaces the
// file it points to and leaves the link in place. The end of the chain need not exist yet (a
// dangling link creates its target). A link's relative content counts from the link's folder.
Expected<SplitPath, int> final_target(SplitPath at) {
    for (int hops = 0;; ++hops) {
        struct stat status {};
        if (::lstat(join(at.folder, at.name).c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return at; // a missing name or any other failure is met again by the steps that follow
        }
        if (hops == kMaxLinkHops) {
            return unexpected(ELOOP);
        }
        auto content = link_content(join(at.folder, at.name));
        if (!content) {
            return unexpected(content.error());
        }
        if (content->empty()) {
            return unexpected(ENOENT);
        }
        SplitPath next = split_path(content->front() == '/' ? *content : join(at.folder, *content));
        if (next.name.empty()) {
            return unexpected(EISDIR); // the link names a root or a folder by ".."
        }
        at = std::move(next);
    }
}

// Whether the calling user may write the existing target. The rename would replace a read-only
// file all the same, since only the folder's permissions count for it; a file the user made
// read-only is a refusal to be honoured. The superuser passes every access check: its own file
// is read-only when its owner may not write it, another user's when nobody may, since the
// superuser may write other users' files.
bool may_write(const std::string& target, const struct stat& status) {
    if (::geteuid() != 0) {
        return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
    }
    mode_t bits = status.st_uid == 0 ? S_IWUSR : S_IWUSR | S_IWGRP | S_IWOTH;
    return (status.st_mode & bits) != 0;
}

// Gives the new file the target's owner and group where the system allows it (another user's
// file keeps at least its group when the caller belongs to it) and its permission bits, but
// never the set-id or sticky bits.
int copy_ownership_and_mode(int fd, const struct stat& target) {
    if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
        if (errno != EPERM) {
            return errno;
        }
        if (::fchown(fd, static_cast<uid_t>(-1), target.st_gid) != 0 && errno != EPERM) {
            return errno;
        }
    }
    if (::fchmod(fd, target.st_mode & 0777) != 0) {
        return errno;
    }
    return 0;
}

// The process's file-mode creation mask. Linux shows it in /proc; umask() reads it only by
// setting it, for a moment and for every thread, so the fallback sets the most closed mask: a file
// another thread makes meanwhile comes out too private rather than too open.
mode_t creation_mask() {
    auto status = read_regular_file("/proc/self/status", 1 << 16);
    if (status) {
        const std::string_view key = "\nUmask:";
        std::size_t at = status->find(key);
        if (at != std::string::npos) {
            std::string_view rest = std::string_view(*status).substr(at + key.size());
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            unsigned mask = 0;
            auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), mask, 8);
            if (error == std::errc() && end != rest.data() && mask <= 0777) {
                return static_cast<mode_t>(mask);
            }
        }
    }
    mode_t mask = ::umask(0777);
    ::umask(mask);
    return mask;
}

// The longest file name the folder takes, in bytes.
std::size_t name_limit(const std::string& folder) {
    long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// `name` and then `suffix`, the name cut short where the whole would exceed `limit` bytes. The cut
// backs off over UTF-8 continuation bytes (a sequence has at most three) so that no character is
// split; a name that is not UTF-8 at that point is cut where the bytes fall.
std::string temporary_name(const std::string& name, const std::string& suffix, std::size_t limit) {
    std::size_t keep = name.size();
    if (keep + suffix.size() > limit) {
        keep = limit > suffix.size() ? limit - suffix.size() : 0;
        for (int back = 0;
             back < 3 && keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80;
             ++back) {
            --keep;
        }
    }
    return name.substr(0, keep) + suffix;
}

// Everything after the temporary file exists, up to its close. It was made closed to group and
// others and takes its final owner and mode while still empty: whoever could open it meanwhile
// may read the target too. A new file gets the mode a plain creation would have given it.
// Gives 0 or the errno of the first failing step.
int store_contents(int fd, const struct stat* target, std::string_view bytes) {
    int error = 0;
    if (target != nullptr) {
        error = copy_ownership_and_mode(fd, *target);
    } else if (::fchmod(fd, 0666 & ~creation_mask()) != 0) {
        error = errno;
    }
    if (error != 0) {
        return error;
    }
    if (int write_error = write_all(fd, bytes)) {
        return write_error;
    }
    if (::fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

// The rename lives in the folder's entries; until the folder reaches the device, a power loss
// can bring back the old file after a save that reported success.
int sync_folder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0; // a folder the user may write but not read: nothing to sync it through
    }
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error == EINVAL ? 0 : error; // EINVAL: a file system that does not sync folders
}

// The file a write to `path` replaces, as its folder and name, or the message for a path that
// names none.
Expected<SplitPath, std::string> replaced_file(const std::string& path) {
    SplitPath split = split_path(path);
    // The system's path calls stop at a NUL, so such a path would name another file.
    if (split.name.empty() || path.find('\0') != std::string::npos) {
        return unexpected(path + ": not a file name");
    }
    auto resolved = final_target(std::move(split));
    if (!resolved) {
        return unexpected(path + ": " + os_text(resolved.error()));
    }
    return std::move(resolved).value();
}

} // namespace

Expected<std::string, std::string> atomic_write_target(const std::string& path) {
    auto resolved = replaced_file(path);
    if (!resolved) {
        return unexpected(std::move(resolved).error());
    }
    return join(resolved->folder, resolved->name);
}

Expected<void, std::string>
write_atomic_with_clock(const std::string& path, std::string_view bytes,
                        const std::function<std::uint32_t()>& nanoseconds) {
    auto resolved = replaced_file(path);
    if (!resolved) {
        return unexpected(std::move(resolved).error());
    }
    const std::string target = join(resolved->folder, resolved->name);
    struct stat target_status {};
    const bool target_exists = ::stat(target.c_str(), &target_status) == 0;
    if (target_exists && !may_write(target, target_status)) {
        return unexpected(path + ": " + os_text(EACCES));
    }
    const std::string pid = std::to_string(static_cast<unsigned long>(::getpid()));
    const std::size_t limit = name_limit(resolved->folder);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string suffix = ".tmp-" + pid;
        if (attempt > 0) {
            suffix += "-" + std::to_string(attempt) + "-" + std::to_string(nanoseconds());
        }
        const std::string temp_path =
            join(resolved->folder, temporary_name(resolved->name, suffix, limit));
        int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return unexpected(temp_path + ": " + os_text(errno));
        }

        int error = store_contents(fd, target_exists ? &target_status : nullptr, bytes);
        int close_result = ::close(fd);
        if (error == 0 && close_result != 0) {
            error = errno;
        }
        if (error == 0 && ::rename(temp_path.c_str(), target.c_str()) != 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(temp_path.c_str()); // best effort; the failure reported is the first one
            return unexpected(os_text(error));
        }
        if (int sync_error = sync_folder(resolved->folder)) {
            return unexpected(os_text(sync_error));
        }
        return {};
    }
    return unexpected(target + ": could not create a temporary file next to it");
}

Expected<void, std::string> write_atomic(const std::string& path, std::string_view bytes) {
    return write_atomic_with_clock(path, bytes, wall_clock_nanoseconds);
}

} // namespace veltrane
