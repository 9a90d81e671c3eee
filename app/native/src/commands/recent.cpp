#include "commands/recent.hpp"

#include "commands/app_identity.hpp"
#include "commands/atomic_write.hpp"
#include "commands/json_text.hpp"
#include "commands/menu_model.hpp"
#include "commands/path_text.hpp"
#include "commands/regular_file.hpp"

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

// Writing the settings back recurses once per level of nesting, so deeper files are refused when
// read. No file this deep fits the size bound once written; the bound only keeps the recursion
// short.
constexpr std::size_t kMaxSettingsDepth = 1024;

// The system opens no longer path, so none longer is remembered.
constexpr std::size_t kLongestRememberedPath = PATH_MAX - 1;

template <class Sink> void write_indent(Sink& out, std::size_t level) {
    static constexpr std::string_view kSpaces = "                                ";
    for (std::size_t left = 2 * level; left > 0;) {
        const std::size_t part = std::min(left, kSpaces.size());
        out.append(kSpaces.substr(0, part));
        left -= part;
    }
}

// The settings as the file holds them: two spaces of indentation per level, each member and
// element on a line of its own, "[]" and "{}" when empty. Throws the JSON library's error for a
// text that is not UTF-8.
template <class Sink>
void write_settings_json(Sink& out, const nlohmann::json& value, std::size_t level = 0) {
    using Type = nlohmann::json::value_t;
    const auto write_container = [&](char open, char close, const auto& entries,
                                     const auto& write_entry) {
        if (entries.empty()) {
            out.push(open);
            out.push(close);
            return;
        }
        out.push(open);
        bool first = true;
        for (const auto& entry : entries) {
            out.append(first ? "\n" : ",\n");
            first = false;
            write_indent(out, level + 1);
            write_entry(entry);
        }
        out.push('\n');
        write_indent(out, level);
        out.push(close);
    };
    switch (value.type()) {
    case Type::object:
        write_container('{', '}', value.get_ref<const nlohmann::json::object_t&>(),
                        [&](const auto& member) {
                            write_json_string(out, member.first);
                            out.append(": ");
                            write_settings_json(out, member.second, level + 1);
                        });
        return;
    case Type::array:
        write_container(
            '[', ']', value.get_ref<const nlohmann::json::array_t&>(),
            [&](const nlohmann::json& element) { write_settings_json(out, element, level + 1); });
        return;
    case Type::string:
        write_json_string(out, value.get_ref<const std::string&>());
        return;
    case Type::boolean:
        write_json_bool(out, value.get<bool>());
        return;
    case Type::number_integer:
        write_json_integer(out, value.get<std::int64_t>());
        return;
    case Type::number_unsigned:
        write_json_integer(out, value.get<std::uint64_t>());
        return;
    case Type::number_float:
        write_json_float(out, value.get<double>());
        return;
    default: // null; the reader gives no other kind
        out.append("null");
        return;
    }
}

// Thrown by the reader's callback at the first array or object past the nesting bound.
struct NestedTooDeep {};

// The text as one JSON value: the library's error for a text that is not JSON, NestedTooDeep for
// one that nests deeper than the bound.
nlohmann::json parse_settings(const std::string& text) {
    using Event = nlohmann::json::parse_event_t;
    // The callback is told the depth of each array and object as it opens; the outermost is 0.
    return nlohmann::json::parse(text, [](int depth, Event event, nlohmann::json&) {
        if ((event == Event::object_start || event == Event::array_start) &&
            static_cast<std::size_t>(depth) >= kMaxSettingsDepth) {
            throw NestedTooDeep{};
        }
        return true;
    });
}

// `path` at the front of the list, once, and no more than 10 entries.
void put_first(RecentList& list, const std::string& path) {
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kMaxRecentFiles) {
        list.resize(kMaxRecentFiles);
    }
}

std::size_t written_size(const nlohmann::json& value) {
    JsonSizer sizer;
    write_settings_json(sizer, value);
    return sizer.size();
}

// Whether every update of the settings stays within the read bound once written, and so reads
// again: measured on the largest list the commands can make from these settings. Remembering
// puts paths of at most the longest remembered length in front, each byte at worst a control
// character written as a six-byte escape, and keeps ten entries; so the largest list holds the
// ten entries that take most room among those held now and ten such paths. Forgetting only
// shortens the list. The settings are changed while they are measured and then restored.
bool updates_fit(nlohmann::json& settings) {
    RecentList candidates = recent_list_from_settings(settings);
    candidates.insert(candidates.end(), kMaxRecentFiles,
                      std::string(kLongestRememberedPath, '\x01'));
    std::vector<std::pair<std::size_t, std::size_t>> room; // written size, index
    room.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        room.emplace_back(written_size(nlohmann::json(candidates[i])), i);
    }
    std::stable_sort(room.begin(), room.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    RecentList largest;
    for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
        largest.push_back(std::move(candidates[room[i].second]));
    }
    std::optional<nlohmann::json> held;
    if (auto recent = settings.find("recent"); recent != settings.end()) {
        held = std::move(*recent);
    }
    settings["recent"] = std::move(largest);
    const std::size_t size = written_size(settings);
    if (held) {
        settings["recent"] = std::move(*held);
    } else {
        settings.erase("recent");
    }
    return size <= kMaxSettingsSize;
}

std::string exceeds_when_rewritten(const std::string& path) {
    return path + ": the settings file would exceed the limit of " +
           std::to_string(kMaxSettingsSize) + " bytes when rewritten";
}

// The whole file, none when it is not found (also when a folder on its path is missing or is a
// file), or the text of the failure.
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

Expected<nlohmann::json, std::string> read_settings(const std::string& path) {
    auto content = read_whole_file(path);
    if (!content) {
        return unexpected(path + ": " + content.error());
    }
    if (!*content) {
        return nlohmann::json::object();
    }
    const std::string& text = **content;
    if (!is_valid_utf8(text)) {
        return unexpected(path + ": the file is not valid UTF-8 text");
    }
    nlohmann::json settings;
    try {
        settings = parse_settings(text);
    } catch (const NestedTooDeep&) {
        return unexpected(path + ": not valid JSON: arrays and objects nest deeper than " +
                          std::to_string(kMaxSettingsDepth) + " levels");
    } catch (const nlohmann::json::exception& error) {
        return unexpected(path + ": not valid JSON: " + json_error_description(error.what()));
    }
    if (!settings.is_object()) {
        return unexpected(path + ": the settings file must be a JSON object");
    }
    // Settings that read must take every update: refused here, they are refused as any settings
    // the program cannot read, instead of failing each later write.
    if (!updates_fit(settings)) {
        return unexpected(exceeds_when_rewritten(path));
    }
    return settings;
}

std::vector<std::string> string_list_from_json(const nlohmann::json& array) {
    std::vector<std::string> texts;
    if (!array.is_array()) {
        return texts;
    }
    for (const nlohmann::json& element : array) {
        if (element.is_string()) {
            texts.push_back(element.get<std::string>());
        }
    }
    return texts;
}

RecentList recent_list_from_settings(const nlohmann::json& settings) {
    if (!settings.is_object()) {
        return {};
    }
    auto recent = settings.find("recent");
    if (recent == settings.end() || !recent->is_array()) {
        return {};
    }
    RecentList list = string_list_from_json(*recent);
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
    (*settings)["recent"] = list;

    // What the next read would refuse is not written: that read would fail every later command.
    std::string text;
    try {
        if (!updates_fit(*settings)) {
            return unexpected(exceeds_when_rewritten(path));
        }
        JsonAppender appender(text);
        write_settings_json(appender, *settings);
    } catch (const nlohmann::json::exception& error) {
        return unexpected(json_error_description(error.what()));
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
