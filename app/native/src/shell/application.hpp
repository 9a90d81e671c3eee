#pragma once

// The program's one application object, for the whole run: the display, the single instance on
// the session bus, the command line, the event loop, the signals that end it and the exit.
//
// `build` opens the display and registers the application. The first instance becomes the
// primary one; on a display it starts up there and then (the `startup` hook), and its own launch
// makes the run ready (`ready`, then the Ready run event) once the loop runs. A later launch finds
// it, hands it its whole command line and working folder (`second_launch` in the primary
// instance) and ends. Without a session bus the program runs as an unshared instance. No
// argument is ever read as an option of GLib or GTK.
//
// SIGINT and SIGTERM end the loop as an exit request with the code 128 plus the signal's number,
// which nobody can refuse; `ending_signal` then names the signal. Every exit request passes the
// ExitRequested run event first, which may refuse it; the Exit run event follows the loop.

#include "config/app_config.hpp"
#include "shell/shell_events.hpp"
#include "veltrane/expected.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct ApplicationHooks {
    // The primary instance starts up on its display: gives the error that fails the build, if one.
    std::function<std::optional<std::string>()> startup;
    // The primary instance's own launch has arrived; the Ready run event follows.
    std::function<void()> ready;
    std::function<void(const std::vector<std::string>& arguments, const std::string& cwd)>
        second_launch;
    std::function<void(RunEvent& event)> run_event;
};

class Application {
public:
    explicit Application(ApplicationHooks hooks);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Opens the display and registers the application `context.application_id`, named after the
    // product. True when another instance is running, to which `run` then hands this launch over
    // (that needs no display). The error text when the display is missing, the registration
    // fails or the start-up failed.
    Expected<bool, std::string> build(const AppContext& context);
    // Runs the event loop until the exit, or hands `arguments` (the whole command line, program
    // path first) to the running instance; gives the process's exit code.
    int run(const std::vector<std::string>& arguments);
    // Asks for the end of the run with `code` (none: the page may still refuse it). Outside the
    // loop, an exit granted ends the process at once.
    void request_exit(std::optional<int> code);

    // Whether an exit was granted: the run is ending.
    bool ending() const { return exit_code_.has_value(); }
    // The signal that ended the run, if one did.
    std::optional<int> ending_signal() const { return ending_signal_; }
    GtkApplication* gtk_application() const { return application_; }

private:
    static void on_startup(GApplication* application, gpointer self);
    static int on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                               gpointer self);
    void end_on_signal(int signal);
    static gboolean on_interrupt_signal(gpointer self);
    static gboolean on_terminate_signal(gpointer self);

    ApplicationHooks hooks_;
    GtkApplication* application_ = nullptr;
    std::optional<std::string> startup_error_;
    std::optional<int> exit_code_;
    std::optional<int> ending_signal_;
    bool ready_ = false;
    bool running_ = false;
    bool display_open_ = false;
};

} // namespace veltrane
