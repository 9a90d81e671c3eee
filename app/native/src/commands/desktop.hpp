#pragma once

// The desktop as the command bodies see it: a handful of small interfaces. The GTK/WebKitGTK
// implementations live in the shell layer; tests use fakes. Every call is made on the UI thread.
// Nothing here blocks: a dialog answers through its completion callback once it closes.

#include "commands/command_result.hpp"
#include "veltrane/expected.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Success, or the facility's own error text.
using DesktopStatus = Expected<void, std::string>;

// Receives the one answer of a command: its JSON value, or its error text. Called exactly once,
// possibly long after dispatch returned (dialogs).
using Responder = std::function<void(CommandResult)>;

// ---- Menu facility ----------------------------------------------------------------------------

// A failure of the menu facility; `menu_error_text` turns it into the text a command answers.
struct MenuError {
    std::string message;
};
using MenuStatus = Expected<void, MenuError>;

// One plain entry of the Open Recent submenu.
struct MenuEntry {
    std::string id;
    std::string label;
    bool enabled = true;
    bool operator==(const MenuEntry&) const = default;
};

// The items of the built menu bar that change at run time, reached by their ids.
class MenuFacility {
public:
    virtual ~MenuFacility() = default;
    // Sets the check mark of the check item `id`.
    virtual MenuStatus set_checked(std::string_view id, bool checked) = 0;
    // Enables or disables the item `id`.
    virtual MenuStatus set_enabled(std::string_view id, bool enabled) = 0;
    // Removes every child of the Open Recent submenu, then appends `entries` in order (plain
    // items, no accelerator). On a failure the entries appended before it stay.
    virtual MenuStatus replace_open_recent(const std::vector<MenuEntry>& entries) = 0;
};

// ---- Dialog service ---------------------------------------------------------------------------

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot, in order
    bool operator==(const FileFilter&) const = default;
};

struct OpenDialogRequest {
    std::vector<FileFilter> filters;
    std::optional<std::string> start_folder; // none: the system's choice
    std::optional<std::string> title;        // none: the system's default
    bool operator==(const OpenDialogRequest&) const = default;
};

struct SaveDialogRequest {
    std::vector<FileFilter> filters;
    std::optional<std::string> start_folder; // none: the system's choice
    std::optional<std::string> file_name;    // none: no name offered
    std::optional<std::string> title;        // none: the system's default
    bool operator==(const SaveDialogRequest&) const = default;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogRequest {
    std::string title;
    std::string text;
    MessageKind kind = MessageKind::Warning;
    std::string affirmative_label; // the first button
    std::string cancel_label;
    bool operator==(const MessageDialogRequest&) const = default;
};

// The chosen path as the file system gives it (bytes, not necessarily UTF-8); none when the
// dialog was cancelled, closed, or could not be shown.
using PathCompletion = std::function<void(std::optional<std::string> chosen)>;
// True exactly when the affirmative button was pressed.
using ChoiceCompletion = std::function<void(bool affirmative)>;

// Dialogs are not attached to any window. Each completion is called exactly once, on the UI
// thread, after the show call has returned.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual void show_open_dialog(OpenDialogRequest request, PathCompletion done) = 0;
    virtual void show_save_dialog(SaveDialogRequest request, PathCompletion done) = 0;
    virtual void show_message_dialog(MessageDialogRequest request, ChoiceCompletion done) = 0;
};

// ---- Windows ----------------------------------------------------------------------------------

// A window's theme; FollowSystem is "none".
enum class WindowTheme { FollowSystem, Light, Dark };

// A web-view window created at run time.
struct WindowDefinition {
    std::string label;
    std::string page; // a path of the embedded pages, e.g. "help.html"
    std::string title;
    int width = 0; // inner size, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    WindowTheme theme = WindowTheme::FollowSystem;
    bool operator==(const WindowDefinition&) const = default;
};

// Outcome of a script evaluated in a page.
using ScriptCompletion = std::function<void(DesktopStatus outcome)>;

// The application's web-view windows, by label. A request for a label that names no window
// fails with the shell's text.
class Windows {
public:
    virtual ~Windows() = default;
    virtual bool exists(std::string_view label) const = 0;
    // Labels of every web-view window now open, in no particular order.
    virtual std::vector<std::string> labels() const = 0;
    virtual DesktopStatus unminimise(std::string_view label) = 0;
    virtual DesktopStatus show(std::string_view label) = 0;
    virtual DesktopStatus focus(std::string_view label) = 0;
    virtual DesktopStatus set_theme(std::string_view label, WindowTheme theme) = 0;
    virtual DesktopStatus create_window(const WindowDefinition& definition) = 0;
    // Hands `script` to the window's web view. The result tells whether it was accepted; `done`
    // (may be empty) is called later with the script's own outcome.
    virtual DesktopStatus evaluate_script(std::string_view label, std::string script,
                                          ScriptCompletion done) = 0;
    // Runs `body` in the window's page as the body of an async function. `done` is called once
    // the promise it gives has settled: with success only when it was fulfilled while the page
    // that ran it still lived, with an error otherwise (a page that dies first, a rejection).
    virtual DesktopStatus call_async_script(std::string_view label, std::string body,
                                            ScriptCompletion done) = 0;
};

// ---- Events and exit --------------------------------------------------------------------------

class EventEmitter {
public:
    virtual ~EventEmitter() = default;
    // Sends the event to every subscribed listener of the main page (to every page when there is
    // no main window), serialised once as compact JSON.
    virtual DesktopStatus emit(std::string_view event, const nlohmann::json& payload) = 0;
};

class ExitRequester {
public:
    virtual ~ExitRequester() = default;
    // Ends the event loop; the process then exits with `code`. Returns at once.
    virtual void exit(int code) = 0;
};

// Everything of the desktop a command body may reach. The referenced objects outlive the run.
struct Desktop {
    DialogService& dialogs;
    Windows& windows;
    EventEmitter& events;
    ExitRequester& exit;
};

} // namespace veltrane
