#include "shell/display_events.hpp"

namespace veltrane {

namespace {

bool watching = false;
DisplayEventTaker taker = nullptr;
const GdkEvent* current = nullptr;

void on_display_event(GdkEvent* event, gpointer) {
    if (taker != nullptr && taker(event)) {
        return;
    }
    deliver_display_event(event);
}

} // namespace

void watch_display_events() {
    if (!watching) {
        gdk_event_handler_set(on_display_event, nullptr, nullptr);
        watching = true;
    }
}

bool watching_display_events() {
    return watching;
}

void set_display_event_taker(DisplayEventTaker new_taker) {
    taker = new_taker;
}

void deliver_display_event(GdkEvent* event) {
    // A handler may run a loop of its own (a dialog), which hands GTK further events meanwhile.
    const GdkEvent* outer = current;
    current = event;
    gtk_main_do_event(event);
    current = outer;
}

const GdkEvent* current_display_event() {
    return current;
}

} // namespace veltrane
