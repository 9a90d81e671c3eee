#include "commands/recent.hpp"

#include "commands/app_identity.hpp"
#include "commands/atomic_write.hpp"
#include "commands/json_text.hpp"
#include "commands/menu_model.hpp"
#include "commands/regular_file.hpp"
#include "veltrane/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <glib.h>
#include <optional>
#include <string_view>
#include <system_error>

namespace veltrane {
namespace {

// The settings hold a short list of paths and a few members; a bound keeps a mistaken link to a
// device or a huge file from being read whole. What is written back stays within it as well, so
// settings that read are settings that can be updated.
constexpr std::size_t kMaxSettingsSize = std::size_t{1} << 20;

// Reading the settings recurses once per level of nesting, so deeper files are refused; the
// bound only keeps that recursion short.
constexpr std::size_t kMaxSettingsDepth = 1024;

// The system opens no longer path, so none longer is remembered.
constexpr std::size_t kLongestRememberedPath = PATH_MAX - 1;

constexpr std::string_view kRecentKey = "recent";

// The settings as the file holds them: the braces on lines of their own and between them each
// member on a line of its own, indented by two spaces, in key order. "recent" holds `recent`, one
// path a line indented by four spaces, or "[]"; every other member is its key and value as the
// file held them. There is always "recent", so never an empty object. Throws the JSON library's
// error for a path that is not UTF-8.
template <class Sink>
void write_settings(Sink& out, const Settings& settings, const RecentList& recent) {
    bool first = true;
    const auto start_member = [&] {
        out.append(first ? "{\n  " : ",\n  ");
        first = false;
    };
    const auto write_recent_member = [&] {
        start_member();
        out.append("\"recent\": ");
        if (recent.empty()) {
            out.append("[]");
            return;
        }
        for (std::size_t i = 0; i < recent.size(); ++i) {
            out.append(i == 0 ? "[\n    " : ",\n    ");
            write_json_string(out, recent[i]);
        }
        out.append("\n  ]");
    };
    bool recent_written = false;
    for (const SettingsMember& member : settings.members) {
        if (!recent_written && std::string_view(member.key) >= kRecentKey) {
            write_recent_member();
            recent_written = true;
            if (member.key == kRecentKey) {
                continue;
            }
        }
        start_member();
        out.append(member.key_text);
        out.append(": ");
        out.append(member.value_text);
    }
    if (!recent_written) {
        write_recent_member();
    }
    out.append("\n}");
}

// The members in key order, the last of each key.
Settings settings_from(const std::vector<JsonMember>& members) {
    std::vector<const JsonMember*> order;
    order.reserve(members.size());
    for (const JsonMember& member : members) {
        order.push_back(&member);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
    Settings settings;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && order[i + 1]->key == order[i]->key) {
            continue;
        }
        const JsonMember& member = *order[i];
        settings.members.push_back({member.key, std::string(member.key_text),
                                    std::string(member.value_text), member.kind});
    }
    return settings;
}

// `path` at the front of the list, once, and no more than 10 entries.
void put_first(RecentList& list, const std::string& path) {
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kMaxRecentFiles) {
        list.resize(kMaxRecentFiles);
    }
}

// Whether every update of the settings from a file that holds `held` as its list stays within the
// read bound once written, and so reads again: measured on the largest list the commands can make
// from it. Remembering puts paths of at most the longest remembered length in front, each byte
// at worst a control character written as a six-byte escape, and keeps ten entries; so the
// largest list holds the ten entries that take most room among those held now and ten such
// paths. Forgetting only shortens the list.
bool updates_fit(const Settings& settings, const RecentList& held) {
    RecentList candidates = held;
    if (candidates.size() > kMaxRecentFiles) {
        candidates.resize(kMaxRecentFiles);
    }
    candidates.insert(candidates.end(), kMaxRecentFiles,
                      std::string(kLongestRememberedPath, '\x01'));
    std::vector<std::pair<std::size_t, std::size_t>> room; // written size, index
    room.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        JsonSizer sizer;
        write_json_string(sizer, candidates[i]);
        room.emplace_back(sizer.size(), i);
    }
    std::stable_sort(room.begin(), room.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    RecentList largest;
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        largest.push_back(std::move(candidates[room[i].second]));
    }
    JsonSizer sizer;
    write_settings(sizer, settings, largest);
    return sizer.size() <= kMaxSettingsSize;
}

std::string exceeds_when_rewritten(const std::string& path) {
    return path + ": the settings file would exceed the limit of " +
           std::to_string(kMaxSettingsSize) + " bytes when rewritten";
}

// The whole file, none when it is not found (also when a folder on its path is missing or is a
// file), or the text of the failure. `path` is the end of its chain of links and ends in no "/",
// so ENOTDIR means a folder on the way, never the file itself.
Expected<std::optional<std::string>, std::string> read_whole_file(const std::string& path) {
    auto content = read_regular_file(path, kMaxSettingsSize);
    if (!content) {
        const FileReadError& error = content.error();
        if (error.kind == FileReadError::Kind::System &&
            (error.error == ENOENT || error.error == ENOTDIR)) {
            return std::optional<std::string>();
        }
        return unexpected(error.text());
    }
    return std::optional<std::string>(std::move(content).value());
}

// nlohmann prefixes its messages with an "[json.exception...] " tag; the description follows.
std::string json_error_description(const char* what) {
    std::string text(what);
    if (!text.empty() && text.front() == '[') {
        std::size_t end = text.find("] ");
        if (end != std::string::npos) {
            text.erase(0, end + 2);
        }
    }
    return text;
}

Expected<RecentList, std::string> current_list(const SettingsStore& store, std::string& path) {
    auto resolved = settings_path(store);
    if (!resolved) {
        return unexpected(std::move(resolved).error());
    }
    path = std::move(resolved).value();
    auto settings = read_settings(path);
    if (!settings) {
        return unexpected(std::move(settings).error());
    }
    return recent_list_from_settings(*settings);
}

Expected<RecentList, std::string> store_and_show(App& app, const std::string& settings_file,
                                                 RecentList list) {
    auto written = write_recent(settings_file, list);
    if (!written) {
        return unexpected(std::move(written).error());
    }
    auto rebuilt = rebuild_recent_menu(app, list);
    if (!rebuilt) {
        return unexpected(std::move(rebuilt).error());
    }
    return list;
}

} // namespace

Expected<std::string, std::string> settings_path(const SettingsStore& store) {
    if (store.path) {
        return *store.path;
    }
    const gchar* config = g_get_user_config_dir();
    if (config == nullptr || *config == '\0') {
        return unexpected(std::string("the user configuration folder cannot be determined"));
    }
    return (std::filesystem::path(config) / std::string(kApplicationId) /
            std::string(kSettingsFileName))
        .string();
}

const SettingsMember* Settings::find(std::string_view key) const {
    auto found = std::lower_bound(members.begin(), members.end(), key,
                                  [](const SettingsMember& member, std::string_view wanted) {
                                      return std::string_view(member.key) < wanted;
                                  });
    return found != members.end() && found->key == key ? &*found : nullptr;
}

Expected<Settings, std::string> read_settings(const std::string& path) {
    // The file that write_recent replaces. Opened through the path itself, a link whose content
    // ends in "/" would fail as no folder (and read as no file) while the write replaced the file
    // it names, dropping every member but "recent".
    auto target = atomic_write_target(path);
    if (!target) {
        return unexpected(std::move(target).error());
    }
    auto content = read_whole_file(*target);
    if (!content) {
        return unexpected(path + ": " + content.error());
    }
    if (!*content) {
        return Settings{};
    }
    const std::string& text = **content;
    if (utf8::find_invalid(text) != text.size()) {
        return unexpected(path + ": the file is not valid UTF-8 text");
    }
    auto outline = outline_json(text, kMaxSettingsDepth);
    if (!outline) {
        if (outline.error().kind == JsonFault::Kind::TooDeep) {
            return unexpected(path + ": not valid JSON: arrays and objects nest deeper than " +
                              std::to_string(kMaxSettingsDepth) + " levels");
        }
        return unexpected(path + ": not valid JSON: " + outline.error().description);
    }
    if (outline->kind != JsonKind::Object) {
        return unexpected(path + ": the settings file must be a JSON object");
    }
    Settings settings = settings_from(outline->members);
    // Settings that read must take every update: refused here, they are refused as any settings
    // the program cannot read, instead of failing each later write.
    if (!updates_fit(settings, recent_list_from_settings(settings))) {
        return unexpected(exceeds_when_rewritten(path));
    }
    return settings;
}

RecentList recent_list_from_settings(const Settings& settings) {
    const SettingsMember* recent = settings.find(kRecentKey);
    if (recent == nullptr || recent->kind != JsonKind::Array) {
        return {};
    }
    RecentList list = json_array_strings(recent->value_text);
    if (list.size() > kMaxRecentFiles) {
        list.resize(kMaxRecentFiles);
    }
    return list;
}

Expected<void, std::string> write_recent(const std::string& path, const RecentList& list) {
    auto settings = read_settings(path);
    if (!settings) {
        return unexpected(std::move(settings).error());
    }

    // What the next read would refuse is not written: that read would fail every later command.
    std::string text;
    try {
        if (!updates_fit(*settings, list)) {
            return unexpected(exceeds_when_rewritten(path));
        }
        JsonAppender appender(text);
        write_settings(appender, *settings, list);
    } catch (const nlohmann::json::exception& error) {
        return unexpected(json_error_description(error.what()));
    }
    if (text.size() > kMaxSettingsSize) { // a list longer than any the commands make
        return unexpected(exceeds_when_rewritten(path));
    }

    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            return unexpected(folder.string() + ": " + error.message());
        }
    }
    return write_atomic(path, text);
}

Expected<RecentList, std::string> recent_files(const SettingsStore& store) {
    std::string path;
    return current_list(store, path);
}

Expected<RecentList, std::string> remember_recent(App& app, const std::string& path) {
    std::string settings_file;
    auto list = current_list(app.state.settings, settings_file);
    if (!list) {
        return list;
    }
    // There is no file to come back to at a path this long; the list stays as it is.
    if (path.size() > kLongestRememberedPath) {
        return list;
    }
    put_first(*list, path);
    return store_and_show(app, settings_file, std::move(list).value());
}

Expected<RecentList, std::string> forget_recent(App& app, const std::string& path) {
    std::string settings_file;
    auto list = current_list(app.state.settings, settings_file);
    if (!list) {
        return list;
    }
    std::erase(*list, path);
    return store_and_show(app, settings_file, std::move(list).value());
}

} // namespace veltrane
