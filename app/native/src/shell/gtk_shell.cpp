#include "shell/gtk_shell.hpp"

#include "shell/edit_commands.hpp"
#include "shell/page_server.hpp"
#include "shell/page_view.hpp"
#include "shell/shell_operations.hpp"
#include "shell/window_reveal.hpp"

namespace veltrane {

struct GtkShell::WindowOptions {
    std::string label;
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centred = false;
    bool kept_on_screen = false;
    bool with_menu = false;
    WindowTheme theme = WindowTheme::FollowSystem;

    // What a compiled-in window and one created at run time describe alike.
    template <class Definition> static WindowOptions sized(const Definition& definition) {
        WindowOptions options;
        options.label = definition.label;
        options.page = definition.page;
        options.title = definition.title;
        options.width = definition.width;
        options.height = definition.height;
        options.min_width = definition.min_width;
        options.min_height = definition.min_height;
        return options;
    }
};

struct GtkShell::WebWindow {
    GtkShell* shell = nullptr;
    std::unique_ptr<PageView> page;
    GtkWidget* window = nullptr;
    // A window framed at start-up, until it is first shown.
    std::unique_ptr<WindowReveal> reveal;
    // The notice of a lost page standing over the window, until the user closes it.
    GtkWidget* notice = nullptr;
    // The notice to show once the lost page has started again.
    std::optional<std::string> notice_due;
};

namespace {

// A page that never asks (its boot failed early) still gets its window, this long after the
// window was framed.
constexpr guint kRevealAtLatestMs = 5000;

DesktopStatus no_window(std::string_view label) {
    return unexpected("no window with the label \"" + std::string(label) + "\"");
}

} // namespace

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

GtkShell::~GtkShell() = default;

Expected<bool, std::string> GtkShell::build(const AppContext& context) {
    context_ = &context;
    return application_.build(context);
}

int GtkShell::run(const std::vector<std::string>& arguments) {
    return application_.run(arguments);
}

std::optional<std::string> GtkShell::start_up() {
    // The page's web process takes longest to start, so the declared windows' pages start
    // loading first, and the menu bar and the rest of the start-up happen meanwhile.
    server_ = std::make_unique<PageServer>(*context_);
    open_declared_views();
    const WindowIcon& icon = context_->default_icon;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 &system_prefers_dark_, nullptr);
    if (auto built = handlers_.build_menu(menu_); !built) {
        return built.error().message;
    }
    // Their pages have been loading since the start of this step.
    frame_declared_windows();
    return std::nullopt;
}

GtkShell::WindowOptions GtkShell::declared_options(const DeclaredWindow& declared) {
    WindowOptions options = WindowOptions::sized(declared);
    options.centred = declared.centred;
    options.kept_on_screen = declared.kept_on_screen;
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
            frame_web_view(*window, declared_options(declared), Showing::WhenPageReady);
        }
    }
}

GtkShell::WebWindow* GtkShell::create_web_window(const WindowOptions& options) {
    WebWindow* window = open_web_view(options);
    frame_web_view(*window, options, Showing::AtOnce);
    return window;
}

GtkShell::WebWindow* GtkShell::open_web_view(const WindowOptions& options) {
    auto record = std::make_unique<WebWindow>();
    WebWindow* window = record.get();
    window->shell = this;
    window->page = std::make_unique<PageView>(static_cast<PageViewOwner&>(*this),
                                              handlers_.dispatch, options.label,
                                              server_->web_context(), page_address(options.page));
    windows_[options.label] = std::move(record);
    return window;
}

void GtkShell::frame_web_view(WebWindow& record, const WindowOptions& options, Showing showing) {
    WebWindow* window = &record;
    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window->window), options.title.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    int menu_height = 0;
    if (options.with_menu && menu_.menu_bar() != nullptr) {
        gtk_box_pack_start(GTK_BOX(box), menu_.menu_bar(), FALSE, FALSE, 0);
        gtk_window_add_accel_group(GTK_WINDOW(window->window), menu_.accelerators());
        gtk_widget_get_preferred_height(menu_.menu_bar(), nullptr, &menu_height);
    }
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window->page->web_view()), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window->window), box);
    gtk_widget_set_size_request(GTK_WIDGET(window->page->web_view()), options.min_width,
                                options.min_height);

    int width = options.width;
    int height = options.height + menu_height;
    if (options.kept_on_screen) {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (monitor != nullptr) {
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            width = std::min(width, area.width);
            height = std::min(height, area.height);
        }
    }
    gtk_window_set_default_size(GTK_WINDOW(window->window), width, height);
    if (options.centred) {
        gtk_window_set_position(GTK_WINDOW(window->window), GTK_WIN_POS_CENTER);
    }
    g_signal_connect(window->window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* target = static_cast<WebWindow*>(data);
                         WindowEvent event{WindowEventKind::CloseRequested};
                         target->shell->handlers_.window_event(target->page->label(), event);
                         return event.close_prevented ? TRUE : FALSE;
                     }),
                     window);
    g_signal_connect(window->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* target = static_cast<WebWindow*>(data);
                         GtkShell* shell = target->shell;
                         const std::string label = target->page->label();
                         if (label == "main" && shell->menu_.menu_bar() != nullptr) {
                             // The menu bar outlives the window that shows it.
                             gtk_container_remove(
                                 GTK_CONTAINER(gtk_widget_get_parent(shell->menu_.menu_bar())),
                                 shell->menu_.menu_bar());
                         }
                         WindowEvent event{WindowEventKind::Destroyed};
                         shell->handlers_.window_event(label, event);
                         shell->windows_.erase(label);
                     }),
                     window);
    gtk_application_add_window(application_.gtk_application(), GTK_WINDOW(window->window));
    set_theme(options.label, options.theme);
    if (showing == Showing::WhenPageReady) {
        gtk_widget_show_all(box);
        window->reveal = std::make_unique<WindowReveal>(window->window, kRevealAtLatestMs);
        return;
    }
    gtk_widget_show_all(window->window);
    gtk_window_present(GTK_WINDOW(window->window));
}

void GtkShell::show_notice(WebWindow& window, const std::string& text) {
    // One notice at a time: a page lost again before the user has closed the notice adds
    // nothing to tell, and a page that keeps dying would otherwise pile them up.
    if (window.notice != nullptr) {
        gtk_window_present(GTK_WINDOW(window.notice));
        return;
    }
    // Over its window but not modal: the window stays usable, and closable, behind it.
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window.window), GTK_DIALOG_DESTROY_WITH_PARENT,
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), context_->package.product_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    // Found again by label: the notice is destroyed with its window, after the window's record.
    struct NoticeOf {
        GtkShell* shell;
        std::string label;
    };
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget* closed, gpointer data) {
            const auto* of = static_cast<NoticeOf*>(data);
            WebWindow* owner = of->shell->find(of->label);
            if (owner != nullptr && owner->notice == closed) {
                owner->notice = nullptr;
            }
        }),
        new NoticeOf{this, window.page->label()},
        +[](gpointer data, GClosure*) { delete static_cast<NoticeOf*>(data); }, GConnectFlags{});
    window.notice = dialog;
    gtk_widget_show_all(dialog);
}

GtkShell::WebWindow* GtkShell::find(PageView& view) const {
    return find(view.label());
}

void GtkShell::serve_operation(PageView& view, const BridgeCall& call, Responder respond) {
    std::vector<ShellWindow> open;
    for (const auto& [label, record] : windows_) {
        open.push_back(ShellWindow{label, GTK_WINDOW(record->window), record->page->web_view()});
    }
    serve_shell_operation(
        ShellOperationCall{call.cmd, call.payload, view.label(), std::move(open), *context_},
        std::move(respond));
}

void GtkShell::page_booted(PageView& view) {
    WebWindow* window = find(view);
    if (window != nullptr && window->reveal) {
        window->reveal->reveal();
    }
}

bool GtkShell::page_lost(PageView& view) {
    if (application_.ending()) {
        return false; // the run is ending: the page is not started again
    }
    WebWindow* window = find(view);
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
    WebWindow* window = find(view);
    if (window->reveal) {
        window->reveal->reveal();
    }
    return true;
}

void GtkShell::page_restarted(PageView& view) {
    WebWindow* window = find(view);
    if (std::optional<std::string> notice = std::exchange(window->notice_due, std::nullopt)) {
        show_notice(*window, *notice);
    }
}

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

DesktopStatus GtkShell::unminimise(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    gtk_window_deiconify(GTK_WINDOW(window->window));
    return {};
}

DesktopStatus GtkShell::show(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    gtk_widget_show(window->window);
    return {};
}

DesktopStatus GtkShell::focus(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    gtk_window_present_with_time(GTK_WINDOW(window->window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(window->page->web_view()));
    return {};
}

DesktopStatus GtkShell::set_theme(std::string_view label, WindowTheme theme) {
    if (find(label) == nullptr) {
        return no_window(label);
    }
    // GTK 3 keeps the dark variant per application, and every window of the program always
    // carries the same theme, so the one setting serves each window.
    const gboolean dark = theme == WindowTheme::Dark    ? TRUE
                          : theme == WindowTheme::Light ? FALSE
                                                        : system_prefers_dark_;
    // Setting it reloads the whole theme and restyles every window even when the value stays the
    // same, which holds the UI thread for tens of milliseconds; the page's every menu-state call
    // passes through here, its first one while the page is still booting.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (current != dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
    return {};
}

DesktopStatus GtkShell::create_window(const WindowDefinition& definition) {
    if (find(definition.label) != nullptr) {
        return unexpected("a window with the label \"" + definition.label + "\" already exists");
    }
    if (server_ == nullptr) {
        return unexpected(std::string("the application is not running"));
    }
    WindowOptions options = WindowOptions::sized(definition);
    options.theme = definition.theme;
    create_web_window(options);
    return {};
}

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
        payload_json = payload.dump();
    } catch (const nlohmann::json::exception& failure) {
        return unexpected(std::string(failure.what()));
    }
    if (WebWindow* main = find("main")) {
        main->page->deliver(event, payload_json);
        return {};
    }
    for (const auto& entry : windows_) {
        entry.second->page->deliver(event, payload_json);
    }
    return {};
}

void GtkShell::edit_in_active_window(PredefinedItem item) {
    GtkWindow* active = gtk_application_get_active_window(application_.gtk_application());
    for (const auto& entry : windows_) {
        if (GTK_WINDOW(entry.second->window) == active) {
            run_edit_command(entry.second->page->web_view(), item);
        }
    }
}

void GtkShell::exit(int code) {
    application_.request_exit(code);
}

} // namespace veltrane