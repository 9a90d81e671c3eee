#include "shell/window_reveal.hpp"

namespace veltrane {

WindowReveal::WindowReveal(GtkWidget* window, guint latest_ms) : window_(window) {
    // A top-level window allocates its default size when it is realized.
    gtk_widget_realize(window_);
    shown_handler_ = g_signal_connect(window_, "show", G_CALLBACK(on_settled), this);
    destroyed_handler_ = g_signal_connect(window_, "destroy", G_CALLBACK(on_settled), this);
    deadline_ = g_timeout_add(latest_ms, on_deadline, this);
}

WindowReveal::~WindowReveal() {
    settle();
}

void WindowReveal::reveal() {
    if (!pending_) {
        return;
    }
    gtk_widget_show_all(window_); // settles through the "show" handler
    gtk_window_present(GTK_WINDOW(window_));
}

gboolean WindowReveal::on_deadline(gpointer self) {
    auto* reveal = static_cast<WindowReveal*>(self);
    reveal->deadline_ = 0;
    reveal->reveal();
    return G_SOURCE_REMOVE;
}

void WindowReveal::on_settled(GtkWidget*, gpointer self) {
    static_cast<WindowReveal*>(self)->settle();
}

void WindowReveal::settle() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    if (deadline_ != 0) {
        g_source_remove(deadline_);
        deadline_ = 0;
    }
    g_signal_handler_disconnect(window_, shown_handler_);
    g_signal_handler_disconnect(window_, destroyed_handler_);
}

} // namespace veltrane
