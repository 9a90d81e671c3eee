#include "commands/path_operations.hpp"

#include "commands/command_arguments.hpp"
#include "commands/path_text.hpp"
#include "commands/permission_set.hpp"

#include <glib.h>

namespace veltrane {

namespace {

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string_view without_trailing_separators(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

std::string quoted(std::string_view path) {
    return nlohmann::json(std::string(path))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string in_folder(const char* folder, std::string_view name) {
    return std::string(folder) + "/" + std::string(name);
}

// Reads "paths": an array of texts.
ArgumentResult<std::vector<std::string>> text_list(const CommandArguments& arguments,
                                                   std::string_view key) {
    auto found = arguments.value(key);
    if (!found) {
        return unexpected(std::move(found).error());
    }
    const nlohmann::json& value = **found;
    if (!value.is_array()) {
        return unexpected(
            arguments.invalid(key, CommandArguments::type_mismatch(value, "a sequence")));
    }
    std::vector<std::string> texts;
    for (const auto& element : value) {
        if (!element.is_string()) {
            return unexpected(
                arguments.invalid(key, CommandArguments::type_mismatch(element, "a string")));
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

ArgumentResult<WellKnownFolder> folder_argument(const CommandArguments& arguments,
                                                std::string_view key) {
    auto found = arguments.value(key);
    if (!found) {
        return unexpected(std::move(found).error());
    }
    const nlohmann::json& value = **found;
    constexpr int first = static_cast<int>(WellKnownFolder::Audio);
    constexpr int last = static_cast<int>(WellKnownFolder::Template);
    if (!value.is_number_integer() || value.get<long long>() < first ||
        value.get<long long>() > last) {
        return unexpected(arguments.invalid(
            key, CommandArguments::type_mismatch(value, "a folder number from 1 to 23")));
    }
    return static_cast<WellKnownFolder>(value.get<int>());
}

CommandResult json_answer(nlohmann::ordered_json value) {
    return CommandResult(std::move(value));
}

CommandResult text_answer(const PathAnswer& answer) {
    if (!answer) {
        return unexpected(answer.error());
    }
    return json_answer(*answer);
}

} // namespace

std::string normalize_path(std::string_view path) {
    const bool absolute = path_is_absolute(path);
    std::vector<std::string_view> kept;
    for (std::string_view part : components(path)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(part);
            }
            continue;
        }
        kept.push_back(part);
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        normal += (i == 0 ? "" : "/") + std::string(kept[i]);
    }
    if (normal.empty()) {
        normal = ".";
    }
    if (path.ends_with('/') && !normal.ends_with('/')) {
        normal += '/';
    }
    return normal;
}

std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) {
            continue;
        }
        joined += (joined.empty() ? "" : "/") + part;
    }
    return normalize_path(joined);
}

std::string resolve_paths(std::string_view cwd, const std::vector<std::string>& parts) {
    std::string resolved(cwd);
    for (const std::string& part : parts) {
        if (part.empty()) {
            continue;
        }
        resolved = path_is_absolute(part) ? part : resolved + "/" + part;
    }
    return std::string(without_trailing_separators(normalize_path("/" + resolved)));
}

PathAnswer path_folder(std::string_view path) {
    // Trailing "." components name nothing, as for the file name: "a/b/." is "b" in "a".
    std::string_view trimmed = without_trailing_separators(path);
    while (trimmed.size() >= 2 && trimmed.ends_with("/.")) {
        trimmed = without_trailing_separators(trimmed.substr(0, trimmed.size() - 1));
    }
    if (trimmed.empty() || trimmed == "/") {
        return unexpected("the path " + quoted(path) + " has no parent folder");
    }
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) {
        return std::string(".");
    }
    return std::string(without_trailing_separators(trimmed.substr(0, slash + 1)));
}

PathAnswer path_file_name(std::string_view path, std::optional<std::string_view> suffix) {
    const auto name = file_name_of(path);
    if (!name) {
        return unexpected("the path " + quoted(path) + " has no file name");
    }
    if (suffix && !suffix->empty() && name->size() > suffix->size() && name->ends_with(*suffix)) {
        return std::string(name->substr(0, name->size() - suffix->size()));
    }
    return std::string(*name);
}

PathAnswer path_extension(std::string_view path) {
    const auto extension = extension_of_path(path);
    if (!extension) {
        return unexpected("the path " + quoted(path) + " has no extension");
    }
    return std::string(*extension);
}

bool path_is_absolute(std::string_view path) {
    return path.starts_with('/');
}

PathAnswer well_known_folder(WellKnownFolder folder, std::string_view application_id) {
    const auto special = [](GUserDirectory directory) -> PathAnswer {
        if (const gchar* path = g_get_user_special_dir(directory)) {
            return std::string(path);
        }
        return unexpected(std::string("this folder is not set up for the user"));
    };
    switch (folder) {
    case WellKnownFolder::Audio:
        return special(G_USER_DIRECTORY_MUSIC);
    case WellKnownFolder::Cache:
        return std::string(g_get_user_cache_dir());
    case WellKnownFolder::Config:
        return std::string(g_get_user_config_dir());
    case WellKnownFolder::Data:
    case WellKnownFolder::LocalData:
        return std::string(g_get_user_data_dir());
    case WellKnownFolder::Document:
        return special(G_USER_DIRECTORY_DOCUMENTS);
    case WellKnownFolder::Download:
        return special(G_USER_DIRECTORY_DOWNLOAD);
    case WellKnownFolder::Picture:
        return special(G_USER_DIRECTORY_PICTURES);
    case WellKnownFolder::Public:
        return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case WellKnownFolder::Video:
        return special(G_USER_DIRECTORY_VIDEOS);
    case WellKnownFolder::Resource:
        // The pages and the icon are compiled in: the program installs no resource files.
        return unexpected(std::string("this program has no resource folder"));
    case WellKnownFolder::Temp:
        return std::string(g_get_tmp_dir());
    case WellKnownFolder::AppConfig:
        return in_folder(g_get_user_config_dir(), application_id);
    case WellKnownFolder::AppData:
    case WellKnownFolder::AppLocalData:
        return in_folder(g_get_user_data_dir(), application_id);
    case WellKnownFolder::AppCache:
        return in_folder(g_get_user_cache_dir(), application_id);
    case WellKnownFolder::AppLog:
        return in_folder(g_get_user_config_dir(), application_id) + "/logs";
    case WellKnownFolder::Desktop:
        return special(G_USER_DIRECTORY_DESKTOP);
    case WellKnownFolder::Executable:
        if (const gchar* bin = g_getenv("XDG_BIN_HOME"); bin != nullptr && path_is_absolute(bin)) {
            return std::string(bin);
        }
        return normalize_path(in_folder(g_get_user_data_dir(), "../bin"));
    case WellKnownFolder::Font:
        return in_folder(g_get_user_data_dir(), "fonts");
    case WellKnownFolder::Home:
        return std::string(g_get_home_dir());
    case WellKnownFolder::Runtime:
        return std::string(g_get_user_runtime_dir());
    case WellKnownFolder::Template:
        return special(G_USER_DIRECTORY_TEMPLATES);
    }
    return unexpected(std::string("unknown folder"));
}

CommandResult run_path_operation(std::string_view operation, const nlohmann::json& payload,
                                 std::string_view application_id) {
    const CommandArguments arguments(operation, payload);
    const auto with_path = [&](auto&& body) -> CommandResult {
        auto path = arguments.text("path");
        if (!path) {
            return unexpected(std::move(path).error());
        }
        return body(*path);
    };
    const auto with_paths = [&](auto&& body) -> CommandResult {
        auto paths = text_list(arguments, "paths");
        if (!paths) {
            return unexpected(std::move(paths).error());
        }
        return json_answer(body(*paths));
    };
    if (operation == "path:normalize") {
        return with_path([](const std::string& path) -> CommandResult {
            return json_answer(normalize_path(path));
        });
    }
    if (operation == "path:join") {
        return with_paths(join_paths);
    }
    if (operation == "path:resolve") {
        return with_paths([](const std::vector<std::string>& parts) {
            gchar* cwd = g_get_current_dir();
            std::string resolved = resolve_paths(cwd, parts);
            g_free(cwd);
            return resolved;
        });
    }
    if (operation == "path:dirname") {
        return with_path([](const std::string& path) { return text_answer(path_folder(path)); });
    }
    if (operation == "path:extname") {
        return with_path([](const std::string& path) { return text_answer(path_extension(path)); });
    }
    if (operation == "path:basename") {
        return with_path([&](const std::string& path) -> CommandResult {
            auto suffix = arguments.optional_text("ext");
            if (!suffix) {
                return unexpected(std::move(suffix).error());
            }
            return text_answer(path_file_name(path, *suffix));
        });
    }
    if (operation == "path:is_absolute") {
        return with_path([](const std::string& path) -> CommandResult {
            return json_answer(path_is_absolute(path));
        });
    }
    if (operation == "path:resolve_directory") {
        auto folder = folder_argument(arguments, "directory");
        if (!folder) {
            return unexpected(std::move(folder).error());
        }
        auto under = arguments.optional_text("path");
        if (!under) {
            return unexpected(std::move(under).error());
        }
        auto base = well_known_folder(*folder, application_id);
        if (!base || !*under || (*under)->empty()) {
            return text_answer(base);
        }
        // Joined under the folder: a part that looks absolute does not replace it.
        return json_answer(join_paths({*base, **under}));
    }
    return unexpected(operation_unsupported_text(operation));
}

} // namespace veltrane
