#pragma once

// The one routine through which the program stores files: a fresh temporary file beside the
// target takes the target's permissions, receives the whole content, is flushed to the device and
// is renamed over the target. Readers see the old file or the complete new one, never a mix.

#include "veltrane/expected.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane {

// Stores `bytes` at `path`. Creates no folders and ignores the extension. A symbolic link is
// written through: the file at the end of its chain is replaced and the link stays. The new file
// keeps the old one's owner and group where the system allows it, and its permission bits; a new
// file gets 0666 under the umask. The temporary file is "<name>.tmp-<pid>", or
// "<name>.tmp-<pid>-<attempt>-<nanoseconds>" after a taken name, with the name cut short (never
// inside a UTF-8 character) where the whole would be longer than the folder allows. A save
// touches no temporary file but its own: one left by a killed save stays.
// The failure is a message text: "<path>: not a file name", "<path>: Permission denied" for a
// target the caller may not write, "<temporary path>: <os text>" when the temporary file cannot
// be created, "<folder/name>: could not create a temporary file next to it" after 16 taken names,
// or the operating system's text alone once the temporary file existed (it is then removed again)
// or when the folder could not be synced after the rename.
Expected<void, std::string> write_atomic(const std::string& path, std::string_view bytes);

// The file that write_atomic(path, ...) replaces: the end of the chain of symbolic links at `path`,
// where trailing slashes and "." components do not count. A reader that must see what a later
// save replaces reads this file; the kernel would refuse a link whose content ends in "/" when it
// names a file. The failure is write_atomic's message for a path it refuses before making
// anything.
Expected<std::string, std::string> atomic_write_target(const std::string& path);

// write_atomic with the clock that numbers the later temporary names given by the caller (the
// sub-second nanoseconds of the wall clock in write_atomic), so tests can predict every name.
Expected<void, std::string>
write_atomic_with_clock(const std::string& path, std::string_view bytes,
                        const std::function<std::uint32_t()>& nanoseconds);

} // namespace veltrane
