#include "commands/recent.hpp"

#include "commands/app_identity.hpp"
#include "commands/atomic_write.hpp"
#include "commands/menu_model.hpp"
#include "commands/path_text.hpp"
#include "commands/regular_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <glib.h>
#include <optional>
#include <system_error>

namespace veltrane {
namespace {

// The settings hold a short list of paths and a few members; a bound keeps a mistaken link to a
// device or a huge file from being read whole.
constexpr std::size_t kMaxSettingsSize = std::size_t{1} << 20;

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
        settings = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return unexpected(path + ": not valid JSON: " + json_error_description(error.what()));
    }
    if (!settings.is_object()) {
        return unexpected(path + ": the settings file must be a JSON object");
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

    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            return unexpected(folder.string() + ": " + error.message());
        }
    }

    std::string text;
    try {
        text = settings->dump(2);
    } catch (const nlohmann::json::exception& error) {
        return unexpected(json_error_description(error.what()));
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
    std::erase(*list, path);
    list->insert(list->begin(), path);
    if (list->size() > kMaxRecentFiles) {
        list->resize(kMaxRecentFiles);
    }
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
