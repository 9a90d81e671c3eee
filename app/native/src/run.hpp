#pragma once

// Start-up and the application run: the command line, the shared states, the compiled-in
// context built on a thread of its own, the application and its event loop.

#include "commands/app_state.hpp"
#include "shell/shell_events.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// Runs the program; the process ends inside (0 after exit_app or a hand-over to the running
// instance, 101 on a fatal start-up error).
[[noreturn]] void run(int argc, char** argv);

// First ready event: fills Open Recent from the settings file. Errors leave it empty, silently.
void on_setup(App& app);

// Refuses the main window's close and tells the page "close-requested". While the main page
// is gone (see `main_page_gone`) the close ends the run instead: nobody is there to ask.
void on_window_event(App& app, std::string_view label, WindowEvent& event);

// Refuses an exit request without an exit code and tells the page "close-requested"; lets it
// through while the main page is gone.
void on_run_event(App& app, RunEvent& event);

// Hands one call of the page of the window `label` to the commands; false when no command has
// that name (the responder is then still unanswered). The main page's loads it keeps and its
// saves name the file its document comes from, and its new projects and worked examples none
// (`PageRecovery`).
bool dispatch_page_command(App& app, std::string_view label, std::string_view command,
                           const nlohmann::json& payload, Responder respond);

// A menu click: forwarded to the page; File > Quit ends the run itself while the main page is
// gone.
void on_menu_item(App& app, std::string_view item_id);

// A window's page lost its web process and is loaded again. For the main window the page's
// boot starts over: it asks for the pending path again, which is now the file its document came
// from unless a later launch handed one over, or none when the page had come back with that file
// and died again before it had drawn it or soon after (`PageRecovery::lost`). The user is told,
// with the text returned, that unsaved changes are lost. The Help page holds nothing: no text.
std::optional<std::string> on_page_terminated(App& app, std::string_view label);

// The main page died and its reload has not booted yet.
bool main_page_gone(App& app);

inline constexpr std::string_view kPageLostNotice =
    "The main window stopped working and has been started again. Any changes made since the "
    "last save are lost.";

} // namespace veltrane
