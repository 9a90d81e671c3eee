#pragma once

// The desktop shell on GTK 3 and WebKitGTK, as the commands and the start-up see it: the windows,
// the event emitter and the exit they use, over objects that each live as long as what they
// stand for. The application (`Application`) lives for the run; the page server (`PageServer`)
// from the primary instance's start-up on; each window's page view (`PageView`) from the moment
// its page starts loading, and its window (`PageWindow`) from its framing, both until the window
// is destroyed. The declared windows' pages start loading before the menu bar is built, and
// their windows are framed after it.

#include "commands/desktop.hpp"
#include "config/app_config.hpp"
#include "shell/application.hpp"
#include "shell/gtk_menu.hpp"
#include "shell/page_view.hpp"
#include "shell/page_window.hpp"
#include "shell/shell_events.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace veltrane {

class PageServer;

struct ShellHandlers {
    CommandHandler dispatch;
    std::function<void(const std::string& label, WindowEvent& event)> window_event;
    std::function<void(RunEvent& event)> run_event;
    std::function<void(const std::string& item_id)> menu_event;
    std::function<MenuStatus(GtkMenuBarFacility& menu)> build_menu;
    std::function<void()> setup;
    std::function<void(const std::vector<std::string>& arguments, const std::string& cwd)>
        second_launch;
    // A window's page lost its web process; the page is loaded again. The text, when given, is
    // shown to the user in a message dialog over that window.
    std::function<std::optional<std::string>(const std::string& label)> page_terminated;
};

class GtkShell final : public Windows,
                       public EventEmitter,
                       public ExitRequester,
                       private PageViewOwner {
public:
    explicit GtkShell(ShellHandlers handlers);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Builds the application from the context: the display, the event loop, the menu bar, then
    // the single-instance registration. True when another instance is running, to which `run`
    // then hands this launch over (that needs no display). The error text when the build fails.
    Expected<bool, std::string> build(const AppContext& context);
    // Runs the event loop until the exit, or hands `arguments` (the whole command line, program
    // path first) to the running instance; gives the process's exit code. No argument is read
    // as an option of the toolkit. SIGINT and SIGTERM end the loop as exit_app does, asking
    // nobody; the exit code is then 128 plus the signal's number (see `ending_signal`).
    int run(const std::vector<std::string>& arguments);
    // The signal that ended the run, if one did.
    std::optional<int> ending_signal() const { return application_.ending_signal(); }

    GtkMenuBarFacility& menu() { return menu_; }

    // Windows
    bool exists(std::string_view label) const override;
    std::vector<std::string> labels() const override;
    DesktopStatus unminimise(std::string_view label) override;
    DesktopStatus show(std::string_view label) override;
    DesktopStatus focus(std::string_view label) override;
    DesktopStatus set_theme(std::string_view label, WindowTheme theme) override;
    DesktopStatus create_window(const WindowDefinition& definition) override;
    DesktopStatus evaluate_script(std::string_view label, std::string script,
                                  ScriptCompletion done) override;
    DesktopStatus call_async_script(std::string_view label, std::string body,
                                    ScriptCompletion done) override;
    // EventEmitter
    DesktopStatus emit(std::string_view event, const nlohmann::json& payload) override;
    // ExitRequester
    void exit(int code) override;

private:
    struct WebWindow;
    struct WindowOptions;

    // The primary instance's start-up: its pages, icon, menu bar and windows.
    std::optional<std::string> start_up();
    static WindowOptions declared_options(const DeclaredWindow& declared);
    void open_declared_views();
    void frame_declared_windows();
    WebWindow* create_web_window(const WindowOptions& options);
    // A window's web view, loading its page, before its window exists.
    WebWindow* open_web_view(const WindowOptions& options);
    // The window around a web view opened before.
    void frame_web_view(WebWindow& window, const WindowOptions& options);
    // The label's window once framed.
    PageWindow* framed(std::string_view label) const;
    // Runs `action` on the label's window once framed; the error when no window has the label.
    template <class Action> DesktopStatus on_window(std::string_view label, Action action) const;
    void edit_in_active_window(PredefinedItem item);
    WebWindow* find(std::string_view label) const;
    WebWindow* find(PageView& view) const;

    // PageViewOwner
    void serve_operation(PageView& view, const BridgeCall& call, Responder respond) override;
    void page_booted(PageView& view) override;
    bool page_lost(PageView& view) override;
    bool page_restarting(PageView& view) override;
    void page_restarted(PageView& view) override;

    ShellHandlers handlers_;
    Application application_;
    GtkMenuBarFacility menu_;
    const AppContext* context_ = nullptr;
    std::unique_ptr<PageServer> server_;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
    WindowThemes themes_;
};

} // namespace veltrane
