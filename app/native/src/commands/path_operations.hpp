#pragma once

// The shell's path service ("path:<operation>"): pure functions on POSIX paths, and the
// well-known folders of the user as GLib finds them. Paths are handled as text; nothing here
// touches the file system, so "." and ".." are resolved lexically and links are not followed.

#include "commands/command_result.hpp"
#include "veltrane/expected.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

using PathAnswer = Expected<std::string, std::string>;

// "." and ".." resolved, repeated separators collapsed; a trailing separator is kept. A relative
// path keeps the ".." that climb above it; ".." of the root is the root. "" gives ".".
std::string normalize_path(std::string_view path);

// The non-empty parts joined with "/", then normalised; no part replaces the ones before it.
// Nothing to join gives ".".
std::string join_paths(const std::vector<std::string>& parts);

// An absolute path: `cwd`, then each part in turn (an absolute part starts afresh), normalised,
// without a trailing separator.
std::string resolve_paths(std::string_view cwd, const std::vector<std::string>& parts);

// The folder that holds the path's last component; fails for "" and the root.
PathAnswer path_folder(std::string_view path);

// The last component ("." components do not count); fails when there is none or it is "..".
// With `suffix`, the name without it, unless the name is nothing but the suffix.
PathAnswer path_file_name(std::string_view path, std::optional<std::string_view> suffix);

// The text after the last dot of the file name, without the dot; fails without one.
PathAnswer path_extension(std::string_view path);

bool path_is_absolute(std::string_view path);

// The well-known folders, numbered as the page's path service numbers them.
enum class WellKnownFolder {
    Audio = 1,
    Cache,
    Config,
    Data,
    LocalData,
    Document,
    Download,
    Picture,
    Public,
    Video,
    Resource,
    Temp,
    AppConfig,
    AppData,
    AppLocalData,
    AppCache,
    AppLog,
    Desktop,
    Executable,
    Font,
    Home,
    Runtime,
    Template,
};

// The folder's path for the user running the program; the App folders are named after
// `application_id`. Fails for a folder the system does not set up.
PathAnswer well_known_folder(WellKnownFolder folder, std::string_view application_id);

// Runs the path operation `operation` ("path:join", ...) with the page's named arguments.
CommandResult run_path_operation(std::string_view operation, const nlohmann::json& payload,
                                 std::string_view application_id);

} // namespace veltrane
