#include "commands/open_with.hpp"

#include "commands/events.hpp"
#include "commands/path_text.hpp"
#include "veltrane/file_kind.hpp"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace veltrane {
namespace {

constexpr std::string_view kMainWindow = "main";

} // namespace

bool is_project_path(std::string_view path) {
    auto extension = extension_of_path(path);
    return extension && matrix_file_kind(*extension).has_value();
}

std::optional<std::string> last_project_argument(const std::vector<std::string>& arguments) {
    std::optional<std::string> candidate;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (is_valid_utf8(arguments[i]) && is_project_path(arguments[i])) {
            candidate = arguments[i];
        }
    }
    return candidate;
}

std::optional<std::string> command_line_pending_path(const std::vector<std::string>& arguments,
                                                     std::string_view cwd) {
    std::optional<std::string> candidate = last_project_argument(arguments);
    if (!candidate) {
        return candidate;
    }
    std::filesystem::path path(*candidate);
    if (path.is_relative()) {
        std::error_code error;
        std::filesystem::path base =
            cwd.empty() ? std::filesystem::current_path(error) : std::filesystem::path(cwd);
        if (error) {
            return candidate; // no current directory: the candidate stays as it is
        }
        path = base / path;
    }
    std::string absolute = path.lexically_normal().string();
    // A trailing "." goes with its separator ("x.ach/." is the file x.ach); lexical
    // normalisation would leave "x.ach/", which names a folder.
    const std::string_view written = *candidate;
    if (written.size() >= 2 && written.substr(written.size() - 2) == "/.") {
        while (absolute.size() > 1 && absolute.back() == '/') {
            absolute.pop_back();
        }
    }
    return to_valid_utf8(absolute);
}

void on_second_launch(App& app, const std::vector<std::string>& arguments,
                      std::string_view working_directory) {
    Windows& windows = app.desktop.windows;
    if (windows.exists(kMainWindow)) {
        // Each request on its own: a refusal of one does not stop the others.
        (void)windows.unminimise(kMainWindow);
        (void)windows.show(kMainWindow);
        (void)windows.focus(kMainWindow);
    }

    // The second process's arguments arrive as bytes; a non-UTF-8 one cannot name the file the
    // page would open, so it is skipped like on the first launch.
    std::optional<std::string> candidate = last_project_argument(arguments);
    if (!candidate) {
        return;
    }
    std::filesystem::path path(*candidate);
    if (path.is_relative()) {
        // Joined, not normalised: "." and ".." stay as the user typed them.
        path = std::filesystem::path(working_directory) / path;
    }
    std::string text = to_valid_utf8(path.string());

    bool send = false;
    {
        PendingOpen& pending = app.state.pending_open;
        std::lock_guard guard(pending.lock);
        if (pending.ready) {
            send = true;
        } else {
            pending.path = text;
        }
    }
    if (send) {
        emit_menu(app, std::string(kOpenPathPrefix) + text);
    }
}

std::optional<std::string> take_pending_open(PendingOpen& pending) {
    std::lock_guard guard(pending.lock);
    if (!pending.ready) {
        std::fputs("Veltrane: frontend ready\n", stderr);
        std::fflush(stderr);
    }
    pending.ready = true;
    std::optional<std::string> path = std::move(pending.path);
    pending.path.reset();
    return path;
}

} // namespace veltrane
