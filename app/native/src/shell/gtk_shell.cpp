/*
 * Keeps the application's windows as records in a map keyed by label, each holding a page and,
 * once framed, the window around it. Start-up opens the declared pages, builds the menu, then
 * frames the windows; a window created at run time is opened and framed in one go. Calls from
 * commands look a record up by label and act on its page or window, while calls from a page view
 * come back with the view, whose label leads to the same record. The destroy handler of a framed
 * window removes its record, so a record pointer must not be kept past that point.
 */
#include "shell/gtk_shell.hpp"

#include "shell/edit_commands.hpp"
#include "shell/page_server.hpp"
#include "shell/page_view.hpp"
#include "shell/page_window.hpp"
#include "shell/shell_operations.hpp"

#include <utility>

namespace veltrane {

struct GtkShell::WindowOptions {
    std::string label;
    std::string page;
    PageWindowOptions frame;
    bool with_menu = false;
    WindowTheme theme = WindowTheme::FollowSystem;

    // What a compiled-in window and one created at run time describe alike.
    template <class Definition> static WindowOptions sized(const Definition& definition) {
        WindowOptions options;
        options.label = definition.label;
        options.page = definition.page;
        options.frame.title = definition.title;
        options.frame.width = definition.width;
        options.frame.height = definition.height;
        options.frame.min_width = definition.min_width;
        options.frame.min_height = definition.min_height;
        return options;
    }
};

// A window's page, opened first, and the window framed around it once the start-up gets there.
struct GtkShell::WebWindow {
    // Members are destroyed in reverse order, so the window, which was given this page's web view,
    // goes before the page does.
    std::unique_ptr<PageView> page;
    std::unique_ptr<PageWindow> window;
    // The notice to show once the lost page has started again.
    std::optional<std::string> notice_due;
};

namespace {

DesktopStatus no_window(std::string_view label) {
    return unexpected("no window with the label \"" + std::string(label) + "\"");
}

} // namespace

// The callbacks reach the handlers through this object, so they see whatever the handlers hold
// when called. Of the handlers used in these functions, page_terminated alone is tested before its
// call and may be left empty; calling another one while empty would throw std::bad_function_call.
GtkShell::GtkShell(ShellHandlers handlers)
    : handlers_(std::move(handlers)),
      application_(ApplicationHooks{
          [this] { return start_up(); }, [this] { handlers_.setup(); },
          [this](const std::vector<std::string>& arguments, const std::string& cwd) {
              handlers_.second_launch(arguments, cwd);
          },
          [this](RunEvent& event) { handlers_.run_event(event); }}),
      menu_([this](const std::string& id) { handlers_.menu_event(id); },
            [this](PredefinedItem item) { edit_in_active_window(item); }) {}

// Defined here because the header only declares PageServer and WebWindow, and the unique_ptr
// members need the complete types to delete them.
GtkShell::~GtkShell() = default;

Expected<bool, std::string> GtkShell::build(const AppContext& context) {
    // Only the address is kept, so the context must outlive the run: start-up, page operations and
    // notices all read it later.
    context_ = &context;
    return application_.build(context);
}

int GtkShell::run(const std::vector<std::string>& arguments) {
    return application_.run(arguments);
}

// Gives nothing on success and the error text when the menu cannot be built. The page server must
// exist before the first page is opened, because open_web_view takes its web context from it.
std::optional<std::string> GtkShell::start_up() {
    // The page's web process takes longest to start, so the declared windows' pages start
    // loading first, and the menu bar and the rest of the start-up happen meanwhile.
    server_ = std::make_unique<PageServer>(*context_);
    open_declared_views();
    const WindowIcon& icon = context_->default_icon;
    // The pixbuf refers to the icon's bytes without copying them, and no destroy function is
    // given, so the context's pixel data must stay in place while the default icon is in use. A
    // row is four bytes per pixel with no padding: an icon 32 pixels wide has rows of 128 bytes.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    // GTK holds its own reference to the default icon, so this one is dropped.
    g_object_unref(pixbuf);
    themes_.read_system_preference();
    // A failure returns before framing, leaving the declared pages opened but without windows.
    if (auto built = handlers_.build_menu(menu_); !built) {
        return built.error().message;
    }
    // Their pages have been loading since the start of this step.
    frame_declared_windows();
    return std::nullopt;
}

// Called twice for each declared window, once to open its page and once to frame it, so it must
// depend on the declaration alone for both steps to agree.
GtkShell::WindowOptions GtkShell::declared_options(const DeclaredWindow& declared) {
    WindowOptions options = WindowOptions::sized(declared);
    options.frame.centred = declared.centred;
    options.frame.kept_on_screen = declared.kept_on_screen;
    options.frame.showing = PageWindowOptions::Showing::WhenPageReady;
    // The one menu bar can have only one parent widget, so a single label gets it.
    options.with_menu = declared.label == "main";
    return options;
}

void GtkShell::open_declared_views() {
    for (const auto& declared : context_->windows) {
        open_web_view(declared_options(declared));
    }
}

void GtkShell::frame_declared_windows() {
    for (const auto& declared : context_->windows) {
        if (WebWindow* window = find(declared.label)) {
            frame_web_view(*window, declared_options(declared));
        }
    }
}

GtkShell::WebWindow* GtkShell::create_web_window(const WindowOptions& options) {
    WebWindow* window = open_web_view(options);
    frame_web_view(*window, options);
    return window;
}

GtkShell::WebWindow* GtkShell::open_web_view(const WindowOptions& options) {
    auto record = std::make_unique<WebWindow>();
    WebWindow* window = record.get();
    window->page = std::make_unique<PageView>(static_cast<PageViewOwner&>(*this),
                                              handlers_.dispatch, options.label,
                                              server_->web_context(), page_address(options.page));
    // The record enters the map only after its page view is constructed, so a lookup by label
    // during that construction would not find it. Assigning to a label already present would
    // destroy the earlier record; create_window refuses such a label beforehand.
    windows_[options.label] = std::move(record);
    return window;
}

void GtkShell::frame_web_view(WebWindow& window, const WindowOptions& options) {
    // The handler may set close_prevented on the event, and that answer goes back to the window.
    PageWindowEvents events{[this, label = options.label] {
                                WindowEvent event{WindowEventKind::CloseRequested};
                                handlers_.window_event(label, event);
                                return event.close_prevented;
                            },
                            [this, label = options.label] {
                                WindowEvent event{WindowEventKind::Destroyed};
                                // Sent before the record is erased, so the handler can still find
                                // the window under its label.
                                handlers_.window_event(label, event);
                                // The record goes, and this handler with it: the key is a copy.
                                windows_.erase(std::string(label));
                            }};
    window.window = std::make_unique<PageWindow>(
        application_.gtk_application(), window.page->web_view(), options.frame,
        options.with_menu ? &menu_ : nullptr, themes_, options.theme, std::move(events));
}

PageWindow* GtkShell::framed(std::string_view label) const {
    WebWindow* window = find(label);
    return window == nullptr ? nullptr : window->window.get();
}

GtkShell::WebWindow* GtkShell::find(PageView& view) const {
    return find(view.label());
}

// Passes a snapshot of the windows open at the time of the call. A page that is not framed yet is
// listed with a null window but a valid web view.
void GtkShell::serve_operation(PageView& view, const BridgeCall& call, Responder respond) {
    std::vector<ShellWindow> open;
    for (const auto& [label, record] : windows_) {
        GtkWindow* window = record->window ? record->window->gtk_window() : nullptr;
        open.push_back(ShellWindow{label, window, record->page->web_view()});
    }
    serve_shell_operation(
        ShellOperationCall{call.cmd, call.payload, view.label(), std::move(open), *context_},
        std::move(respond));
}

void GtkShell::page_booted(PageView& view) {
    if (PageWindow* window = framed(view.label())) {
        window->reveal();
    }
}

bool GtkShell::page_lost(PageView& view) {
    if (application_.ending()) {
        return false; // the run is ending: the page is not started again
    }
    WebWindow* window = find(view);
    // Clears a notice left from an earlier loss, so that it cannot appear after this one when the
    // handler gives no text or is not set.
    window->notice_due.reset();
    if (handlers_.page_terminated) {
        window->notice_due = handlers_.page_terminated(view.label());
    }
    return true;
}

bool GtkShell::page_restarting(PageView& view) {
    if (application_.ending()) {
        return false;
    }
    // The notice needs its window on screen; the page will not say it is ready now.
    if (PageWindow* window = framed(view.label())) {
        window->reveal();
    }
    return true;
}

void GtkShell::page_restarted(PageView& view) {
    WebWindow* window = find(view);
    // The notice is taken out of the record before it is shown, so it appears once per loss.
    // Without a framed window it is dropped.
    std::optional<std::string> notice = std::exchange(window->notice_due, std::nullopt);
    if (notice && window->window) {
        window->window->show_notice(context_->package.product_name, *notice);
    }
}

// The map's transparent comparison lets a string_view be looked up without building a string.
GtkShell::WebWindow* GtkShell::find(std::string_view label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkShell::exists(std::string_view label) const {
    return find(label) != nullptr;
}

std::vector<std::string> GtkShell::labels() const {
    std::vector<std::string> all;
    for (const auto& entry : windows_) {
        all.push_back(entry.first);
    }
    return all;
}

// A page whose window is not framed yet (at start-up) has nothing to act on.
template <class Action>
DesktopStatus GtkShell::on_window(std::string_view label, Action action) const {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    if (window->window) {
        action(*window->window);
    }
    // An unframed window ends here too: the caller gets success although the action did not run.
    return {};
}

DesktopStatus GtkShell::unminimise(std::string_view label) {
    return on_window(label, [](PageWindow& window) { window.unminimise(); });
}

DesktopStatus GtkShell::show(std::string_view label) {
    return on_window(label, [](PageWindow& window) { window.show(); });
}

DesktopStatus GtkShell::focus(std::string_view label) {
    return on_window(label, [](PageWindow& window) { window.focus(); });
}

// The label only has to name an existing window. The theme itself goes to the object shared by all
// framed windows, not to that one window.
DesktopStatus GtkShell::set_theme(std::string_view label, WindowTheme theme) {
    if (find(label) == nullptr) {
        return no_window(label);
    }
    themes_.apply(theme);
    return {};
}

DesktopStatus GtkShell::create_window(const WindowDefinition& definition) {
    if (find(definition.label) != nullptr) {
        return unexpected("a window with the label \"" + definition.label + "\" already exists");
    }
    // The page server is created in start_up, so before that there is no web context to open a
    // page with.
    if (server_ == nullptr) {
        return unexpected(std::string("the application is not running"));
    }
    WindowOptions options = WindowOptions::sized(definition);
    options.theme = definition.theme;
    create_web_window(options);
    return {};
}

// Needs only the page, so it also works before the window is framed. For an unknown label the
// error is returned and the completion is not called.
DesktopStatus GtkShell::evaluate_script(std::string_view label, std::string script,
                                        ScriptCompletion done) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    window->page->evaluate_script(script, std::move(done));
    return {};
}

DesktopStatus GtkShell::call_async_script(std::string_view label, std::string body,
                                          ScriptCompletion done) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    window->page->call_async_script(body, std::move(done));
    return {};
}

DesktopStatus GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
    std::string payload_json;
    try {
        // Serialising throws when a string in the payload is not valid UTF-8; the caller then gets
        // the error text and no page receives the event.
        payload_json = payload.dump();
    } catch (const nlohmann::json::exception& failure) {
        return unexpected(std::string(failure.what()));
    }
    // While a window labelled main exists it alone receives the event: with main and a second
    // window open, the second gets nothing. Without main, every open page receives it.
    if (WebWindow* main = find("main")) {
        main->page->deliver(event, payload_json);
        return {};
    }
    for (const auto& entry : windows_) {
        entry.second->page->deliver(event, payload_json);
    }
    return {};
}

void GtkShell::exit(int code) {
    application_.request_exit(code);
}

// Compares the active window with each framed one; when it belongs to no record, the command has
// no effect.
void GtkShell::edit_in_active_window(PredefinedItem item) {
    GtkWindow* active = gtk_application_get_active_window(application_.gtk_application());
    for (const auto& entry : windows_) {
        if (entry.second->window && entry.second->window->gtk_window() == active) {
            run_edit_command(entry.second->page->web_view(), item);
        }
    }
}

} // namespace veltrane
