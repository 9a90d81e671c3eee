#include "shell/shell_operations.hpp"

#include "commands/command_arguments.hpp"
#include "commands/path_operations.hpp"
#include "commands/path_text.hpp"
#include "commands/permission_set.hpp"
#include "shell/gtk_dialogs.hpp"

#include <algorithm>
#include <functional>
#include <map>

namespace veltrane {

namespace {

using Json = nlohmann::ordered_json;

CommandResult answer(Json value) {
    return CommandResult(std::move(value));
}

// ---- Windows and monitors ---------------------------------------------------------------------

Json position_json(int x, int y, int scale) {
    return Json{{"x", x * scale}, {"y", y * scale}};
}

Json size_json(int width, int height, int scale) {
    return Json{{"width", width * scale}, {"height", height * scale}};
}

Json monitor_json(GdkMonitor* monitor) {
    if (monitor == nullptr) {
        return nullptr;
    }
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{
        {"name", model != nullptr ? Json(model) : Json(nullptr)},
        {"size", size_json(geometry.width, geometry.height, scale)},
        {"position", position_json(geometry.x, geometry.y, scale)},
        {"workArea", Json{{"position", position_json(work.x, work.y, scale)},
                          {"size", size_json(work.width, work.height, scale)}}},
        {"scaleFactor", static_cast<double>(scale)},
    };
}

CommandResult answer_monitor(GdkMonitor* monitor) {
    return answer(monitor_json(monitor));
}

std::vector<GdkMonitor*> all_monitors() {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<GdkMonitor*> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(gdk_display_get_monitor(display, i));
    }
    return monitors;
}

// The display's primary monitor; the first one when the display names none, as the shell
// does when it keeps a new window on screen.
GdkMonitor* primary_monitor() {
    GdkMonitor* primary = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (primary == nullptr) {
        const auto monitors = all_monitors();
        primary = monitors.empty() ? nullptr : monitors.front();
    }
    return primary;
}

GdkWindowState window_state(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState(0);
}

bool has_state(GtkWindow* window, GdkWindowState flag) {
    return (window_state(window) & flag) != 0;
}

int scale_of(GtkWindow* window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

std::string shown_text(std::string_view label) {
    return "the window \"" + std::string(label) + "\" is not shown";
}

// The client area's origin and size, or the frame's, in physical pixels.
CommandResult window_box(const ShellWindow& target, bool frame, bool position) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(target.window));
    if (surface == nullptr) {
        return unexpected(shown_text(target.label));
    }
    const int scale = scale_of(target.window);
    GdkRectangle box{0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface)};
    if (frame) {
        gdk_window_get_frame_extents(surface, &box);
    } else {
        gdk_window_get_origin(surface, &box.x, &box.y);
    }
    return answer(position ? position_json(box.x, box.y, scale)
                           : size_json(box.width, box.height, scale));
}

using WindowRead = std::function<CommandResult(const ShellWindow&)>;

const std::map<std::string_view, WindowRead, std::less<>>& window_reads() {
    const auto flag = [](bool (*read)(GtkWindow*)) {
        return [read](const ShellWindow& target) -> CommandResult {
            return answer(read(target.window));
        };
    };
    static const std::map<std::string_view, WindowRead, std::less<>> reads{
        {"window:scale_factor",
         [](const ShellWindow& target) -> CommandResult {
             return answer(static_cast<double>(scale_of(target.window)));
         }},
        {"window:inner_position", [](const auto& t) { return window_box(t, false, true); }},
        {"window:outer_position", [](const auto& t) { return window_box(t, true, true); }},
        {"window:inner_size", [](const auto& t) { return window_box(t, false, false); }},
        {"window:outer_size", [](const auto& t) { return window_box(t, true, false); }},
        {"window:is_fullscreen",
         flag([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_FULLSCREEN); })},
        {"window:is_minimized",
         flag([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ICONIFIED); })},
        {"window:is_maximized",
         flag([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_MAXIMIZED); })},
        {"window:is_always_on_top",
         flag([](GtkWindow* w) { return has_state(w, GDK_WINDOW_STATE_ABOVE); })},
        {"window:is_focused", flag([](GtkWindow* w) -> bool { return gtk_window_is_active(w); })},
        {"window:is_decorated",
         flag([](GtkWindow* w) -> bool { return gtk_window_get_decorated(w); })},
        {"window:is_resizable",
         flag([](GtkWindow* w) -> bool { return gtk_window_get_resizable(w); })},
        // GTK offers maximising exactly to resizable windows, and has no way to forbid
        // minimising one.
        {"window:is_maximizable",
         flag([](GtkWindow* w) -> bool { return gtk_window_get_resizable(w); })},
        {"window:is_minimizable", flag([](GtkWindow*) { return true; })},
        {"window:is_closable",
         flag([](GtkWindow* w) -> bool { return gtk_window_get_deletable(w); })},
        {"window:is_visible",
         flag([](GtkWindow* w) -> bool { return gtk_widget_is_visible(GTK_WIDGET(w)); })},
        {"window:is_enabled",
         flag([](GtkWindow* w) -> bool { return gtk_widget_is_sensitive(GTK_WIDGET(w)); })},
        {"window:title",
         [](const ShellWindow& target) -> CommandResult {
             const gchar* title = gtk_window_get_title(target.window);
             return answer(title != nullptr ? title : "");
         }},
        {"window:theme",
         [](const ShellWindow&) -> CommandResult {
             // Every window of the program carries the application's one theme setting.
             gboolean dark = FALSE;
             g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark,
                          nullptr);
             return answer(dark ? "dark" : "light");
         }},
        {"window:current_monitor",
         [](const ShellWindow& target) -> CommandResult {
             GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(target.window));
             if (surface == nullptr) {
                 return answer(nullptr);
             }
             return answer_monitor(
                 gdk_display_get_monitor_at_window(gdk_display_get_default(), surface));
         }},
        {"window:primary_monitor",
         [](const ShellWindow&) -> CommandResult { return answer_monitor(primary_monitor()); }},
        {"window:available_monitors",
         [](const ShellWindow&) -> CommandResult {
             Json monitors = Json::array();
             for (GdkMonitor* monitor : all_monitors()) {
                 monitors.push_back(monitor_json(monitor));
             }
             return answer(std::move(monitors));
         }},
        {"window:cursor_position",
         [](const ShellWindow& target) -> CommandResult {
             GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
             GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
             if (pointer == nullptr) {
                 return unexpected(std::string("the display has no pointer"));
             }
             int x = 0;
             int y = 0;
             gdk_device_get_position(pointer, nullptr, &x, &y);
             return answer(position_json(x, y, scale_of(target.window)));
         }},
        {"webview:webview_position",
         [](const ShellWindow& target) -> CommandResult {
             int x = 0;
             int y = 0;
             gtk_widget_translate_coordinates(GTK_WIDGET(target.view), GTK_WIDGET(target.window), 0,
                                              0, &x, &y);
             return answer(position_json(x, y, scale_of(target.window)));
         }},
        {"webview:webview_size",
         [](const ShellWindow& target) -> CommandResult {
             return answer(size_json(gtk_widget_get_allocated_width(GTK_WIDGET(target.view)),
                                     gtk_widget_get_allocated_height(GTK_WIDGET(target.view)),
                                     scale_of(target.window)));
         }},
    };
    return reads;
}

CommandResult monitor_from_point(const CommandArguments& arguments) {
    auto x = arguments.number("x");
    if (!x) {
        return unexpected(std::move(x).error());
    }
    auto y = arguments.number("y");
    if (!y) {
        return unexpected(std::move(y).error());
    }
    for (GdkMonitor* monitor : all_monitors()) {
        const int scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        if (*x >= g.x * scale && *x < (g.x + g.width) * scale && *y >= g.y * scale &&
            *y < (g.y + g.height) * scale) {
            return answer_monitor(monitor);
        }
    }
    return answer(nullptr);
}

std::vector<std::string> sorted_labels(const std::vector<ShellWindow>& windows) {
    std::vector<std::string> labels;
    for (const ShellWindow& window : windows) {
        labels.push_back(window.label);
    }
    std::ranges::sort(labels);
    return labels;
}

// ---- Application ------------------------------------------------------------------------------

std::optional<CommandResult> application_read(std::string_view operation,
                                              const AppContext& context) {
    if (operation == "app:name") {
        return answer(context.package.product_name);
    }
    if (operation == "app:version") {
        return answer(context.package.version);
    }
    if (operation == "app:identifier") {
        return answer(context.application_id);
    }
    if (operation == "app:shell_version") {
        // The shell is this program's own layer over WebKitGTK: the web view's version.
        return answer(std::to_string(webkit_get_major_version()) + "." +
                      std::to_string(webkit_get_minor_version()) + "." +
                      std::to_string(webkit_get_micro_version()));
    }
    if (operation == "app:bundle_type") {
        // Built and installed from source, not from one of the installer formats.
        return answer(nullptr);
    }
    if (operation == "app:supports_multiple_windows") {
        return answer(true);
    }
    return std::nullopt;
}

// ---- Dialogs ----------------------------------------------------------------------------------

// Reads the members of one JSON object argument ("options") of a dialog operation.
class OptionReader {
public:
    OptionReader(const CommandArguments& arguments, std::string_view key,
                 const nlohmann::json& value)
        : arguments_(arguments), key_(key), value_(value) {}

    ArgumentResult<std::optional<std::string>> text(std::string_view member) const {
        const nlohmann::json* found = find(member);
        if (found == nullptr) {
            return std::optional<std::string>();
        }
        if (!found->is_string()) {
            return unexpected(mismatch(member, *found, "a string"));
        }
        return std::optional<std::string>(found->get<std::string>());
    }

    ArgumentResult<bool> flag(std::string_view member) const {
        const nlohmann::json* found = find(member);
        if (found == nullptr) {
            return false;
        }
        if (!found->is_boolean()) {
            return unexpected(mismatch(member, *found, "a boolean"));
        }
        return found->get<bool>();
    }

    ArgumentResult<std::vector<FileFilter>> filters() const {
        std::vector<FileFilter> filters;
        const nlohmann::json* found = find("filters");
        if (found == nullptr) {
            return filters;
        }
        const auto bad = [&](const nlohmann::json& value) {
            return unexpected(
                mismatch("filters", value, "a list of {name, extensions} with texts"));
        };
        if (!found->is_array()) {
            return bad(*found);
        }
        for (const auto& filter : *found) {
            const auto name = filter.is_object() ? filter.find("name") : filter.end();
            const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
            if (name == filter.end() || !name->is_string() || extensions == filter.end() ||
                !extensions->is_array() ||
                !std::ranges::all_of(*extensions, [](const auto& e) { return e.is_string(); })) {
                return bad(filter);
            }
            FileFilter read{name->get<std::string>(), {}};
            for (const auto& extension : *extensions) {
                read.extensions.push_back(extension.get<std::string>());
            }
            filters.push_back(std::move(read));
        }
        return filters;
    }

private:
    const nlohmann::json* find(std::string_view member) const {
        if (!value_.is_object()) {
            return nullptr;
        }
        const auto found = value_.find(member);
        return found == value_.end() || found->is_null() ? nullptr : &*found;
    }

    std::string mismatch(std::string_view member, const nlohmann::json& found,
                         std::string_view expected) const {
        return arguments_.invalid(key_, std::string(member) + ": " +
                                            CommandArguments::type_mismatch(found, expected));
    }

    const CommandArguments& arguments_;
    std::string_view key_;
    const nlohmann::json& value_;
};

// The options object of an open or save call; absent or null reads as no options.
ArgumentResult<const nlohmann::json*> options_argument(const CommandArguments& arguments,
                                                       const nlohmann::json& payload) {
    static const nlohmann::json none = nlohmann::json::object();
    const auto found = payload.is_object() ? payload.find("options") : payload.end();
    if (!payload.is_object() || found == payload.end() || found->is_null()) {
        return &none;
    }
    if (!found->is_object()) {
        return unexpected(arguments.invalid(
            "options", CommandArguments::type_mismatch(*found, "an object of options")));
    }
    return &*found;
}

bool is_folder(const std::string& path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// A dialog's "defaultPath" starts it in that folder, or in the folder of the file it names; a
// bare name leaves the start to the system.
std::optional<std::string> start_folder_of(const std::optional<std::string>& path) {
    if (!path || path->empty() || is_folder(*path)) {
        return path && !path->empty() ? path : std::nullopt;
    }
    if (path->find('/') == std::string::npos) {
        return std::nullopt;
    }
    auto holder = path_folder(*path);
    return holder ? std::optional<std::string>(*holder) : std::nullopt;
}

PathCompletion chosen_path_answer(Responder respond) {
    return [respond = std::move(respond)](std::optional<std::string> chosen) {
        respond(chosen ? answer(to_valid_utf8(*chosen)) : answer(nullptr));
    };
}

GtkDialogService& dialog_service() {
    static GtkDialogService service;
    return service;
}

// What both file dialogs take from their options, read in this order; the first failure is the
// answer.
struct FileDialogOptions {
    std::optional<std::string> title;
    std::vector<FileFilter> filters;
    std::optional<std::string> start;
};

ArgumentResult<FileDialogOptions> file_dialog_options(const OptionReader& read) {
    auto title = read.text("title");
    if (!title) {
        return unexpected(std::move(title).error());
    }
    auto filters = read.filters();
    if (!filters) {
        return unexpected(std::move(filters).error());
    }
    auto start = read.text("defaultPath");
    if (!start) {
        return unexpected(std::move(start).error());
    }
    return FileDialogOptions{std::move(*title), std::move(*filters), std::move(*start)};
}

void open_dialog(const CommandArguments& arguments, const nlohmann::json& payload,
                 Responder respond) {
    auto options = options_argument(arguments, payload);
    if (!options) {
        respond(unexpected(std::move(options).error()));
        return;
    }
    const OptionReader read(arguments, "options", **options);
    auto common = file_dialog_options(read);
    auto multiple = read.flag("multiple");
    auto folder = read.flag("directory");
    for (const std::string* failure :
         {common ? nullptr : &common.error(), multiple ? nullptr : &multiple.error(),
          folder ? nullptr : &folder.error()}) {
        if (failure != nullptr) {
            respond(unexpected(*failure));
            return;
        }
    }
    if (*multiple || *folder) {
        respond(
            unexpected(std::string(arguments.command()) +
                       ": choosing several files or a folder is not supported by this program"));
        return;
    }
    OpenDialogRequest request;
    request.filters = std::move(common->filters);
    request.title = std::move(common->title);
    request.start_folder = start_folder_of(common->start);
    dialog_service().show_open_dialog(std::move(request), chosen_path_answer(std::move(respond)));
}

void save_dialog(const CommandArguments& arguments, const nlohmann::json& payload,
                 Responder respond) {
    auto options = options_argument(arguments, payload);
    if (!options) {
        respond(unexpected(std::move(options).error()));
        return;
    }
    auto common = file_dialog_options(OptionReader(arguments, "options", **options));
    if (!common) {
        respond(unexpected(std::move(common).error()));
        return;
    }
    const std::optional<std::string>& start = common->start;
    SaveDialogRequest request;
    request.filters = std::move(common->filters);
    request.title = std::move(common->title);
    // Any path but a folder also offers its name.
    request.start_folder = start_folder_of(start);
    if (start && !is_folder(*start)) {
        if (auto name = path_file_name(*start, std::nullopt)) {
            request.file_name = *name;
        }
    }
    dialog_service().show_save_dialog(std::move(request), chosen_path_answer(std::move(respond)));
}

// The buttons of a message box: labels in order, the answer of each, the one Enter presses and
// the answer of Escape and the close box.
struct MessageButtons {
    std::vector<std::string> labels;
    std::vector<std::string> answers;
    std::size_t default_button = 0;
    std::string dismissed;
};

MessageButtons standard_buttons(std::initializer_list<std::string_view> answers) {
    static const std::map<std::string_view, std::string_view, std::less<>> labels{
        {"Ok", "_OK"}, {"Cancel", "_Cancel"}, {"Yes", "_Yes"}, {"No", "_No"}};
    MessageButtons buttons;
    for (std::string_view answer : answers) {
        buttons.labels.emplace_back(labels.at(answer));
        buttons.answers.emplace_back(answer);
    }
    buttons.dismissed = buttons.answers.back();
    return buttons;
}

MessageButtons custom_buttons(std::vector<std::string> labels) {
    MessageButtons buttons;
    for (const std::string& label : labels) {
        // The page's own texts are shown as written, without mnemonics.
        std::string shown;
        for (const char c : label) {
            shown += c == '_' ? std::string("__") : std::string(1, c);
        }
        buttons.labels.push_back(std::move(shown));
    }
    buttons.answers = std::move(labels);
    buttons.dismissed = buttons.answers.back();
    return buttons;
}

// "buttons": absent or null (an OK button), one of the four standard rows, or one custom row:
// {"OkCustom": text}, {"OkCancelCustom": [ok, cancel]}, {"YesNoCancelCustom": [yes, no, cancel]}.
ArgumentResult<MessageButtons> message_buttons(const CommandArguments& arguments,
                                               const nlohmann::json& payload) {
    const auto found = payload.is_object() ? payload.find("buttons") : payload.end();
    if (!payload.is_object() || found == payload.end() || found->is_null()) {
        return standard_buttons({"Ok"});
    }
    const nlohmann::json& value = *found;
    if (value.is_string()) {
        const std::string row = value.get<std::string>();
        if (row == "Ok") {
            return standard_buttons({"Ok"});
        }
        if (row == "OkCancel") {
            return standard_buttons({"Ok", "Cancel"});
        }
        if (row == "YesNo") {
            return standard_buttons({"Yes", "No"});
        }
        if (row == "YesNoCancel") {
            return standard_buttons({"Yes", "No", "Cancel"});
        }
    } else if (value.is_object() && value.size() == 1) {
        const auto only = value.begin();
        const std::string& row = only.key();
        const nlohmann::json& labels = only.value();
        const auto texts = [&](std::size_t count) -> std::optional<std::vector<std::string>> {
            if (count == 1 && labels.is_string()) {
                return std::vector<std::string>{labels.get<std::string>()};
            }
            if (!labels.is_array() || labels.size() != count ||
                !std::ranges::all_of(labels, [](const auto& l) { return l.is_string(); })) {
                return std::nullopt;
            }
            return labels.get<std::vector<std::string>>();
        };
        const std::size_t count = row == "OkCustom"            ? 1
                                  : row == "OkCancelCustom"    ? 2
                                  : row == "YesNoCancelCustom" ? 3
                                                               : 0;
        if (auto custom = count > 0 ? texts(count) : std::nullopt) {
            return custom_buttons(std::move(*custom));
        }
    }
    return unexpected(arguments.invalid(
        "buttons", CommandArguments::type_mismatch(
                       value, "\"Ok\", \"OkCancel\", \"YesNo\", \"YesNoCancel\" or a custom row")));
}

ArgumentResult<MessageKind> message_kind(const CommandArguments& arguments) {
    auto kind = arguments.optional_text("kind");
    if (!kind) {
        return unexpected(std::move(kind).error());
    }
    if (!*kind || **kind == "info") {
        return MessageKind::Info;
    }
    if (**kind == "warning") {
        return MessageKind::Warning;
    }
    if (**kind == "error") {
        return MessageKind::Error;
    }
    return unexpected(arguments.invalid(
        "kind",
        "unknown variant " +
            nlohmann::json(**kind).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            ", expected one of \"info\", \"warning\", \"error\""));
}

void message_dialog(const CommandArguments& arguments, const nlohmann::json& payload,
                    const AppContext& context, Responder respond) {
    auto text = arguments.text("message");
    if (!text) {
        respond(unexpected(std::move(text).error()));
        return;
    }
    auto title = arguments.optional_text("title");
    if (!title) {
        respond(unexpected(std::move(title).error()));
        return;
    }
    auto kind = message_kind(arguments);
    if (!kind) {
        respond(unexpected(std::move(kind).error()));
        return;
    }
    auto buttons = message_buttons(arguments, payload);
    if (!buttons) {
        respond(unexpected(std::move(buttons).error()));
        return;
    }
    MessageBoxRequest request{title->value_or(context.package.product_name), std::move(*text),
                              *kind, buttons->labels, buttons->default_button};
    dialog_service().show_message_box(
        std::move(request),
        [answers = std::move(buttons->answers), dismissed = std::move(buttons->dismissed),
         respond = std::move(respond)](std::optional<std::size_t> pressed) {
            respond(answer(pressed && *pressed < answers.size() ? answers[*pressed] : dismissed));
        });
}

const ShellWindow* find_window(const std::vector<ShellWindow>& windows, std::string_view label) {
    const auto it = std::ranges::find(windows, label, &ShellWindow::label);
    return it == windows.end() ? nullptr : &*it;
}

} // namespace

void serve_shell_operation(const ShellOperationCall& call, Responder respond) {
    const std::string_view operation = call.operation;
    const CommandArguments arguments(operation, call.payload);
    if (operation.starts_with("path:")) {
        respond(run_path_operation(operation, call.payload, call.context.application_id));
        return;
    }
    if (auto answer = application_read(operation, call.context)) {
        respond(std::move(*answer));
        return;
    }
    if (operation == "dialog:message") {
        message_dialog(arguments, call.payload, call.context, std::move(respond));
        return;
    }
    if (operation == "dialog:open") {
        open_dialog(arguments, call.payload, std::move(respond));
        return;
    }
    if (operation == "dialog:save") {
        save_dialog(arguments, call.payload, std::move(respond));
        return;
    }
    if (operation == "window:get_all_windows") {
        respond(answer(sorted_labels(call.windows)));
        return;
    }
    if (operation == "webview:get_all_webviews") {
        // Each window holds one web view, under the window's label.
        Json views = Json::array();
        for (const std::string& label : sorted_labels(call.windows)) {
            views.push_back(Json{{"windowLabel", label}, {"label", label}});
        }
        respond(answer(std::move(views)));
        return;
    }
    if (operation == "window:monitor_from_point") {
        respond(monitor_from_point(arguments));
        return;
    }
    const auto& reads = window_reads();
    const auto read = reads.find(operation);
    if (read == reads.end()) {
        respond(unexpected(operation_unsupported_text(operation)));
        return;
    }
    // The window named by "label", or the caller's own when none is named.
    auto label = arguments.optional_text("label");
    if (!label) {
        respond(unexpected(std::move(label).error()));
        return;
    }
    const std::string_view wanted = label->has_value() ? std::string_view(**label) : call.caller;
    const ShellWindow* target = find_window(call.windows, wanted);
    if (target == nullptr) {
        respond(unexpected("no window with the label \"" + std::string(wanted) + "\""));
        return;
    }
    respond(read->second(*target));
}

} // namespace veltrane
