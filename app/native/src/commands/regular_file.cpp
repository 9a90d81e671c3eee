#include "commands/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace veltrane {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

Unexpected<FileReadError> system_error(int error) {
    return unexpected(FileReadError{FileReadError::Kind::System, error, 0});
}

Unexpected<FileReadError> too_large(std::size_t limit) {
    return unexpected(FileReadError{FileReadError::Kind::TooLarge, 0, limit});
}

// One read, resumed when interrupted; 0 bytes means the end of the file.
Expected<std::size_t, FileReadError> read_some(int fd, char* into, std::size_t count) {
    for (;;) {
        ssize_t got = ::read(fd, into, count);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return system_error(errno);
        }
    }
}

} // namespace

std::string FileReadError::text() const {
    switch (kind) {
    case Kind::NotRegular:
        return "not a regular file";
    case Kind::TooLarge:
        return "the file exceeds the limit of " + std::to_string(limit) + " bytes";
    case Kind::System:
        break;
    }
    return std::generic_category().message(error);
}

Expected<std::string, FileReadError> read_regular_file(const std::string& path,
                                                       const FileSizeLimit& limit) {
    // The system's path calls stop at a NUL, so such a path would name another file.
    if (path.find('\0') != std::string::npos) {
        return system_error(EINVAL);
    }
    // Without O_NONBLOCK, opening a FIFO waits until something opens it for writing.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return system_error(errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        return system_error(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return system_error(EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        return unexpected(FileReadError{FileReadError::Kind::NotRegular, 0, 0});
    }
    const std::size_t reported_size =
        status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;

    std::string content(kFileHeadSize, '\0');
    std::size_t length = 0;
    while (length < kFileHeadSize) {
        auto got = read_some(file.get(), content.data() + length, kFileHeadSize - length);
        if (!got) {
            return unexpected(got.error());
        }
        if (*got == 0) {
            break;
        }
        length += *got;
    }
    const std::size_t bound = limit(std::string_view(content.data(), length));
    if (reported_size > bound || length > bound) {
        return too_large(bound);
    }
    if (length == kFileHeadSize) {
        // One byte beyond what the file claims to hold, so that its end is seen without growing;
        // st_size is only a hint (the file may grow, /proc files report 0).
        std::size_t capacity = std::min(std::max(reported_size, length) + 1, bound + 1);
        content.resize(std::max(capacity, length + 1));
        for (;;) {
            if (length == content.size()) {
                if (length > bound) {
                    return too_large(bound);
                }
                std::size_t grown = std::min(std::max(length * 2, std::size_t{1} << 16), bound + 1);
                content.resize(grown);
            }
            auto got = read_some(file.get(), content.data() + length, content.size() - length);
            if (!got) {
                return unexpected(got.error());
            }
            if (*got == 0) {
                break;
            }
            length += *got;
        }
        if (length > bound) {
            return too_large(bound);
        }
    }
    content.resize(length);
    return content;
}

Expected<std::string, FileReadError> read_regular_file(const std::string& path, std::size_t limit) {
    return read_regular_file(path, [limit](std::string_view) { return limit; });
}

} // namespace veltrane
