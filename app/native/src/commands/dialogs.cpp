#include "commands/dialogs.hpp"

#include "commands/path_text.hpp"
#include "veltrane/file_kind.hpp"

#include <utility>

namespace veltrane {
namespace {

// null, or the chosen path as text.
nlohmann::ordered_json optional_path_answer(const std::optional<std::string>& path) {
    if (!path) {
        return nullptr;
    }
    return *path;
}

} // namespace

FileFilter project_file_filter() {
    return {"ACH files", {std::string(kPlainExtension), std::string(kCompressedExtension)}};
}

SaveDialogRequest project_save_request(const std::optional<std::string>& suggested) {
    SaveDialogRequest request;
    request.filters = {project_file_filter()};
    if (!suggested) {
        return request;
    }
    const std::string& path = *suggested;
    // The folder part: everything before the last component. A path that is only a root (or
    // empty, or a single component) has none, and is offered whole as the name.
    // Trailing separators and trailing "." components (other than a leading ".") name nothing:
    // "a/b/." is the folder "a" and the name "b".
    std::size_t end = path.size();
    for (;;) {
        while (end > 0 && path[end - 1] == '/') {
            --end;
        }
        if (end >= 2 && path[end - 1] == '.' && path[end - 2] == '/') {
            --end;
            continue;
        }
        break;
    }
    std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    if (end == 0 || slash == std::string::npos) {
        request.file_name = path;
        return request;
    }
    std::size_t folder_end = slash;
    while (folder_end > 0 && path[folder_end - 1] == '/') {
        --folder_end;
    }
    request.start_folder = folder_end == 0 ? std::string("/") : path.substr(0, folder_end);
    std::string last = path.substr(slash + 1, end - slash - 1);
    if (last != ".." && last != ".") {
        request.file_name = std::move(last);
    }
    return request;
}

std::string with_project_extension(std::string path) {
    if (!path.empty() && path.back() == '/') {
        return path; // names a folder, not a file: nothing to complete
    }
    auto name = file_name_of(path);
    if (name && !extension_of_name(*name)) {
        path += '.';
        path += kCompressedExtension;
    }
    return path;
}

MessageDialogRequest discard_request(std::string message) {
    MessageDialogRequest request;
    request.title = "Veltrane";
    request.text = std::move(message);
    request.kind = MessageKind::Warning;
    request.affirmative_label = "Discard";
    request.cancel_label = "Cancel";
    return request;
}

void pick_open_path(App& app, Responder respond) {
    OpenDialogRequest request;
    request.filters = {project_file_filter()};
    app.desktop.dialogs.show_open_dialog(
        std::move(request), [respond = std::move(respond)](std::optional<std::string> chosen) {
            if (chosen) {
                chosen = to_valid_utf8(*chosen);
            }
            respond(optional_path_answer(chosen));
        });
}

void pick_save_path(App& app, const std::optional<std::string>& suggested, Responder respond) {
    app.desktop.dialogs.show_save_dialog(
        project_save_request(suggested),
        [respond = std::move(respond)](std::optional<std::string> chosen) {
            if (chosen) {
                chosen = with_project_extension(to_valid_utf8(*chosen));
            }
            respond(optional_path_answer(chosen));
        });
}

void confirm_discard(App& app, std::string message, Responder respond) {
    app.desktop.dialogs.show_message_dialog(discard_request(std::move(message)),
                                            [respond = std::move(respond)](bool affirmative) {
                                                respond(nlohmann::ordered_json(affirmative));
                                            });
}

} // namespace veltrane
