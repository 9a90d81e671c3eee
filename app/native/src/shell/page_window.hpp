#pragma once

// The top-level window around one page view, from its framing until it is destroyed: its size,
// menu bar, theme and first showing, and the notice of a lost page that stands over it.
//
// Framed, the window is one of the application's windows, sized from its frame (grown by the menu
// bar's height when it shows the menu bar, cut to the monitor's work area when kept on screen).
// It shows at once, or once its page is ready (`WindowReveal`), at the latest a few seconds after
// it was framed. Closing it only asks (`close_requested`); it goes when it is destroyed, and the
// menu bar it showed stays for later use.

#include "commands/desktop.hpp"
#include "shell/gtk_menu.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace veltrane {

class WindowReveal;

// Every window of the program carries the same theme: GTK 3 keeps the dark variant per
// application. Following the system means what the system preferred at start-up.
class WindowThemes {
public:
    // Reads the system's preference; before any window's theme is set.
    void read_system_preference();
    void apply(WindowTheme theme) const;

private:
    gboolean system_prefers_dark_ = FALSE;
};

struct PageWindowOptions {
    std::string title;
    int width = 0; // the page's size, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centred = false;
    bool kept_on_screen = false;
    // When the window first shows: at once, or once its page is ready.
    enum class Showing { AtOnce, WhenPageReady } showing = Showing::AtOnce;
};

struct PageWindowEvents {
    // The user asks to close the window; true keeps it open.
    std::function<bool()> close_requested;
    // The window is being destroyed; the PageWindow may be deleted in here.
    std::function<void()> destroyed;
};

class PageWindow {
public:
    // Frames `view` in a window of `application` and shows it as `options` say, in `theme`. `menu`,
    // when given, shows its menu bar and takes its accelerators.
    PageWindow(GtkApplication* application, WebKitWebView* view, const PageWindowOptions& options,
               const GtkMenuBarFacility* menu, const WindowThemes& themes, WindowTheme theme,
               PageWindowEvents events);
    ~PageWindow();
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

    // Shows a window still waiting for its page; does nothing to any other.
    void reveal();
    void unminimise();
    void show();
    // Raises the window and gives its page the keyboard focus.
    void focus();
    // Shows `text` in a warning titled `title` over the window, not modal; while one stands, it is
    // raised instead.
    void show_notice(std::string_view title, const std::string& text);

private:
    static void on_destroy(GtkWidget* window, gpointer self);
    static void on_notice_destroyed(GtkWidget* notice, gpointer self);

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* menu_bar_ = nullptr; // shown here
    PageWindowEvents events_;
    // A window framed to show once its page is ready, until it is first shown.
    std::unique_ptr<WindowReveal> reveal_;
    // The notice of a lost page standing over the window, until the user closes it.
    GtkWidget* notice_ = nullptr;
    gulong notice_destroyed_ = 0;
};

} // namespace veltrane
