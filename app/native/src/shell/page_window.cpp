#include "shell/page_window.hpp"

#include "shell/window_reveal.hpp"

#include <algorithm>

namespace veltrane {

namespace {

// A page that never asks (its boot failed early) still gets its window, this long after the
// window was framed.
constexpr guint kRevealAtLatestMs = 5000;

} // namespace

void WindowThemes::read_system_preference() {
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 &system_prefers_dark_, nullptr);
}

void WindowThemes::apply(WindowTheme theme) const {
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
}

PageWindow::PageWindow(GtkApplication* application, WebKitWebView* view,
                       const PageWindowOptions& options, const GtkMenuBarFacility* menu,
                       const WindowThemes& themes, WindowTheme theme, PageWindowEvents events)
    : view_(view), events_(std::move(events)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    int menu_height = 0;
    if (menu != nullptr && menu->menu_bar() != nullptr) {
        menu_bar_ = menu->menu_bar();
        gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
        gtk_window_add_accel_group(GTK_WINDOW(window_), menu->accelerators());
        gtk_widget_get_preferred_height(menu_bar_, nullptr, &menu_height);
    }
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_widget_set_size_request(GTK_WIDGET(view_), options.min_width, options.min_height);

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
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    if (options.centred) {
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    }
    g_signal_connect(
        window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
            return static_cast<PageWindow*>(data)->events_.close_requested() ? TRUE : FALSE;
        }),
        this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_application_add_window(application, GTK_WINDOW(window_));
    themes.apply(theme);
    if (options.showing == PageWindowOptions::Showing::WhenPageReady) {
        gtk_widget_show_all(box);
        reveal_ = std::make_unique<WindowReveal>(window_, kRevealAtLatestMs);
        return;
    }
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
}

PageWindow::~PageWindow() {
    // The notice is destroyed with the window, after it: it finds nobody here by then.
    if (notice_ != nullptr) {
        g_signal_handler_disconnect(notice_, notice_destroyed_);
    }
    g_signal_handlers_disconnect_by_data(window_, this);
}

void PageWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<PageWindow*>(data);
    if (self->menu_bar_ != nullptr) {
        // The menu bar outlives the window that shows it.
        gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(self->menu_bar_)),
                             self->menu_bar_);
        self->menu_bar_ = nullptr;
    }
    self->events_.destroyed();
}

void PageWindow::reveal() {
    if (reveal_) {
        reveal_->reveal();
    }
}

void PageWindow::unminimise() {
    gtk_window_deiconify(GTK_WINDOW(window_));
}

void PageWindow::show() {
    gtk_widget_show(window_);
}

void PageWindow::focus() {
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void PageWindow::show_notice(std::string_view title, const std::string& text) {
    // One notice at a time: a page lost again before the user has closed the notice adds
    // nothing to tell, and a page that keeps dying would otherwise pile them up.
    if (notice_ != nullptr) {
        gtk_window_present(GTK_WINDOW(notice_));
        return;
    }
    // Over its window but not modal: the window stays usable, and closable, behind it.
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_DESTROY_WITH_PARENT,
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    notice_destroyed_ = g_signal_connect(dialog, "destroy", G_CALLBACK(on_notice_destroyed), this);
    notice_ = dialog;
    gtk_widget_show_all(dialog);
}

void PageWindow::on_notice_destroyed(GtkWidget* notice, gpointer data) {
    auto* self = static_cast<PageWindow*>(data);
    if (self->notice_ == notice) {
        self->notice_ = nullptr;
    }
}

} // namespace veltrane
