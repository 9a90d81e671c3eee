#pragma once

// Every event GDK reads from the display passes one function on its way to GTK. The parts of the
// shell that must see input before GTK delivers it meet there: the order of a page's input, and
// the menus, which tell the user's keys from the keys a web view hands on later.

#include <gtk/gtk.h>

namespace veltrane {

// Takes the display's events from GDK; once GTK has started, which installed its own handler.
void watch_display_events();
bool watching_display_events();

// What may take an event before GTK gets it: it answers true when it took the event, which it
// then hands to GTK through deliver_display_event, at once or later.
using DisplayEventTaker = bool (*)(GdkEvent* event);
void set_display_event_taker(DisplayEventTaker taker);

// Hands GTK an event from the display, as it comes or after it was held.
void deliver_display_event(GdkEvent* event);

// The event from the display that GTK is handling now, if any.
const GdkEvent* current_display_event();

} // namespace veltrane
