#pragma once

// Reading a whole file that the program reads by name (projects, the settings file). The name may
// lead anywhere: to a FIFO, whose opening would wait for a writer for ever, or to a device such
// as /dev/zero that never ends. So the file is opened without waiting, only a regular file is
// read, and never more than the caller's bound, even when the file grows while it is read.

#include "veltrane/expected.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane {

struct FileReadError {
    enum class Kind {
        System,     // the operating system refused; `error` holds the errno
        NotRegular, // a FIFO, a device or a socket
        TooLarge,   // more bytes than `limit`
    };
    Kind kind = Kind::System;
    int error = 0;
    std::size_t limit = 0;

    // The failure in words: the system's text, "not a regular file", or "the file exceeds the
    // limit of <limit> bytes".
    std::string text() const;
};

// How many first bytes the size bound may depend on: enough for a magic number such as gzip's.
inline constexpr std::size_t kFileHeadSize = 2;

// The most bytes the file may hold, decided from its first bytes (fewer when the file is shorter).
using FileSizeLimit = std::function<std::size_t(std::string_view head)>;

// The whole content of the regular file at `path`. A directory is the system's EISDIR, as a read
// of it would be; a path holding a NUL is EINVAL. A file larger than the bound is refused before
// anything after its head is read.
Expected<std::string, FileReadError> read_regular_file(const std::string& path,
                                                       const FileSizeLimit& limit);
Expected<std::string, FileReadError> read_regular_file(const std::string& path, std::size_t limit);

} // namespace veltrane
