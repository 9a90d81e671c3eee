#pragma once

// The per-user settings file and the recent-files list it holds under "recent".

#include "commands/app_state.hpp"
#include "commands/json_outline.hpp"
#include "veltrane/expected.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

inline constexpr std::size_t kMaxRecentFiles = 10;
inline constexpr std::string_view kSettingsFileName = "settings.json";

using RecentList = std::vector<std::string>;

// One member of the settings object, as the file writes it.
struct SettingsMember {
    std::string key;        // with its escapes decoded
    std::string key_text;   // as written, quotation marks included
    std::string value_text; // as written, from its first byte to its last
    JsonKind kind = JsonKind::Literal;
};

// The settings object: each key once (of a key written twice the last member counts), in
// ascending byte order of the keys. Members keep their text, so that a rewrite leaves every
// member but "recent" exactly as the file held it.
struct Settings {
    std::vector<SettingsMember> members;

    const SettingsMember* find(std::string_view key) const;
};

// The store's path, or the user configuration folder joined with the application id and
// "settings.json".
Expected<std::string, std::string> settings_path(const SettingsStore& store);

// The settings object, read from the file write_recent replaces (atomic_write_target); a missing
// file reads as {}.
Expected<Settings, std::string> read_settings(const std::string& path);

// The first 10 strings of the settings' "recent" array, in order (other elements are skipped);
// empty when it is absent or no array.
RecentList recent_list_from_settings(const Settings& settings);

// Rewrites the file with "recent" replaced by `list`, creating its folder when missing.
Expected<void, std::string> write_recent(const std::string& path, const RecentList& list);

// The list as stored; an unreadable path or content is an error, a missing file an empty list.
Expected<RecentList, std::string> recent_files(const SettingsStore& store);

// Moves `path` to the front (at most 10 kept), stores the list and refills Open Recent.
Expected<RecentList, std::string> remember_recent(App& app, const std::string& path);

// Removes every entry equal to `path`, stores the list and refills Open Recent.
Expected<RecentList, std::string> forget_recent(App& app, const std::string& path);

} // namespace veltrane
