#pragma once

// Small text rules for POSIX paths shared by the command bodies.

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// Valid UTF-8 without a NUL byte (GLib's rule): text that a C string of the toolkit can carry.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text; every invalid sequence becomes U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Equal ignoring ASCII case only.
bool ascii_iequals(std::string_view a, std::string_view b);

// The last component, any of `separators` separating; empty and "." components do not count.
// None when there is no such component or the last one is "..".
std::optional<std::string_view> last_path_component(std::string_view path,
                                                    std::string_view separators);

// The last component ("/" separates; empty and "." components do not count), or none when the
// path is empty, a root, "." or ends in "..".
std::optional<std::string_view> file_name_of(std::string_view path);

// The text after the last "." of the name, or none when there is no dot or the only candidate
// dot is the first character. May be empty ("report." has the empty extension).
std::optional<std::string_view> extension_of_name(std::string_view name);

// extension_of_name of the path's file name; none when it has no file name.
std::optional<std::string_view> extension_of_path(std::string_view path);

} // namespace veltrane
