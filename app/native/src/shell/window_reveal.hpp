#pragma once

#include <gtk/gtk.h>

namespace veltrane {

// A top-level window that its page boots in before it is shown. On screen while its page boots,
// the window has WebKit draw it meanwhile, and those draws hold up the UI thread, which serves the
// page its files and answers its calls: the page is ready later. Shown once the page is ready, the
// window's first picture is the booted page.
//
// Made, it realizes the window: the window takes its default size, and its web view that size,
// unseen, so that the page lays itself out for the real window. `reveal` then shows and presents
// it, once. It is shown anyway `latest_ms` after it was made, so that a page that never says it is
// ready still gets its window. A window that something else shows first, or that is destroyed
// first, is left alone from then on: nothing shows it again after it has been hidden.
class WindowReveal {
public:
    WindowReveal(GtkWidget* window, guint latest_ms);
    ~WindowReveal();
    WindowReveal(const WindowReveal&) = delete;
    WindowReveal& operator=(const WindowReveal&) = delete;

    void reveal();
    // Whether the window is still waiting to be shown.
    bool pending() const { return pending_; }

private:
    static gboolean on_deadline(gpointer self);
    static void on_settled(GtkWidget* window, gpointer self);
    // Ends the wait: no deadline, no handlers on the window.
    void settle();

    GtkWidget* window_;
    guint deadline_ = 0;
    gulong shown_handler_ = 0;
    gulong destroyed_handler_ = 0;
    bool pending_ = true;
};

} // namespace veltrane
