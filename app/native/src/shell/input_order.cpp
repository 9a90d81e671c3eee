#include "shell/input_order.hpp"

#include <algorithm>
#include <memory>

namespace veltrane {

namespace {

// A modifier key: the page has no use for it, and a compose sequence under way ignores it.
constexpr guint kMarkerKeyval = GDK_KEY_Hyper_L;

bool is_key(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
}

bool is_marker(const GdkEventKey& key) {
    return key.send_event != 0 && key.keyval == kMarkerKeyval && key.hardware_keycode == 0;
}

InputWaits::Kind kind_of(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return InputWaits::Kind::Key;
    case GDK_MOTION_NOTIFY:
        return InputWaits::Kind::Motion;
    default:
        return InputWaits::Kind::Button;
    }
}

// A round trip's answer, for the order whose page it went to, if both are still there.
struct RoundTrip {
    InputOrder* order;
    std::weak_ptr<unsigned> generation;
    unsigned sent_in;
};

} // namespace

InputOrder::InputOrder(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {
    for (const char* signal : {"key-press-event", "key-release-event", "button-press-event",
                               "button-release-event", "motion-notify-event"}) {
        g_signal_connect(view_, signal, G_CALLBACK(on_event), this);
    }
    // The marker comes back to whichever window takes the keys then, a dialog's as well.
    key_hook_ = g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0,
                                           on_key_emitted, this, nullptr);
}

InputOrder::~InputOrder() {
    g_signal_remove_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), key_hook_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
    if (marker_idle_ != 0) {
        g_source_remove(marker_idle_);
    }
    for (Held& held : held_) {
        if (held.event != nullptr) {
            gdk_event_free(held.event);
        }
    }
}

void InputOrder::after_input(std::function<void()> action) {
    if (held_.empty() && !waiting_ && waits_.before(Kind::Action).none()) {
        action();
        return;
    }
    held_.push_back(Held{Kind::Action, nullptr, std::move(action)});
    drain();
}

void InputOrder::page_lost() {
    std::deque<Held> held;
    held.swap(held_);
    clear();
    for (Held& entry : held) {
        if (entry.event != nullptr) {
            gdk_event_free(entry.event);
        } else {
            entry.action();
        }
    }
}

void InputOrder::clear() {
    waits_.clear();
    waiting_ = false;
    marker_out_ = false;
    handed_keys_.clear();
    ++*generation_;
    if (marker_idle_ != 0) {
        g_source_remove(marker_idle_);
        marker_idle_ = 0;
    }
}

gboolean InputOrder::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
    return static_cast<InputOrder*>(self)->take(event);
}

gboolean InputOrder::take(GdkEvent* event) {
    if (sending_) {
        return FALSE; // on its way to the page from here
    }
    if (is_key(event) && (is_marker(event->key) || handed_back(event->key))) {
        return FALSE; // WebKit handing back a key the page left alone
    }
    const Kind kind = kind_of(event);
    if (held_.empty() && !waiting_ && waits_.before(kind).none()) {
        note_handed(kind, event);
        return FALSE;
    }
    // Held motion is only where the pointer went: the latest place will do.
    if (kind == Kind::Motion && !held_.empty() && held_.back().kind == Kind::Motion) {
        gdk_event_free(held_.back().event);
        held_.back().event = gdk_event_copy(event);
    } else {
        held_.push_back(Held{kind, gdk_event_copy(event), {}});
    }
    drain();
    return TRUE;
}

bool InputOrder::handed_back(const GdkEventKey& key) {
    const auto same = [&](const KeySeen& seen) {
        return seen.type == key.type && seen.time == key.time &&
               seen.keycode == key.hardware_keycode && seen.keyval == key.keyval &&
               seen.state == key.state;
    };
    const auto found = std::find_if(handed_keys_.begin(), handed_keys_.end(), same);
    if (found == handed_keys_.end()) {
        return false;
    }
    // The page has answered every key before this one too: those came back first or never will.
    handed_keys_.erase(handed_keys_.begin(), found + 1);
    return true;
}

void InputOrder::note_handed(Kind kind, const GdkEvent* event) {
    waits_.handed(kind);
    if (kind == Kind::Key) {
        const GdkEventKey& key = event->key;
        handed_keys_.push_back(
            KeySeen{key.type, key.time, key.hardware_keycode, key.keyval, key.state});
    }
}

void InputOrder::drain() {
    while (!waiting_ && !held_.empty()) {
        const InputWaits::Wait wait = waits_.before(held_.front().kind);
        if (wait.key_marker) {
            send_marker();
            return;
        }
        if (wait.round_trips > 0) {
            send_round_trip();
            return;
        }
        Held entry = std::move(held_.front());
        held_.pop_front();
        if (entry.event == nullptr) {
            entry.action();
            continue;
        }
        // A view taken off the screen meanwhile takes no input, as it would not have then.
        if (gtk_widget_get_realized(GTK_WIDGET(view_))) {
            note_handed(entry.kind, entry.event);
            sending_ = true;
            gtk_widget_event(GTK_WIDGET(view_), entry.event);
            sending_ = false;
        }
        gdk_event_free(entry.event);
    }
}

void InputOrder::send_marker() {
    GtkWidget* widget = GTK_WIDGET(view_);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || !gtk_widget_get_realized(widget)) {
        // Never shown: no key can be on its way to the page.
        marker_back();
        return;
    }
    GdkEvent* marker = gdk_event_new(GDK_KEY_PRESS);
    marker->key.window = GDK_WINDOW(g_object_ref(window));
    marker->key.send_event = TRUE;
    marker->key.time = gtk_get_current_event_time();
    marker->key.keyval = kMarkerKeyval;
    marker->key.is_modifier = 1;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    if (GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr) {
        gdk_event_set_device(marker, keyboard);
    }
    waiting_ = true;
    marker_out_ = true;
    sending_ = true;
    gtk_widget_event(widget, marker);
    sending_ = false;
    gdk_event_free(marker);
}

gboolean InputOrder::on_key_emitted(GSignalInvocationHint*, guint count, const GValue* values,
                                    gpointer data) {
    auto* self = static_cast<InputOrder*>(data);
    if (count < 2 || self->sending_ || !self->marker_out_ || self->marker_idle_ != 0) {
        return TRUE;
    }
    const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1]));
    if (event == nullptr || !is_key(event) || !is_marker(event->key)) {
        return TRUE;
    }
    // Once WebKit has finished handing it back: the next key it takes must reach the page.
    self->marker_idle_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer order) -> gboolean {
            auto* back = static_cast<InputOrder*>(order);
            back->marker_idle_ = 0;
            back->marker_back();
            return G_SOURCE_REMOVE;
        },
        self, nullptr);
    return TRUE;
}

void InputOrder::send_round_trip() {
    waiting_ = true;
    webkit_web_view_evaluate_javascript(
        view_, "0", -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<RoundTrip> trip(static_cast<RoundTrip*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                             result, &error)) {
                g_object_unref(value);
            }
            g_clear_error(&error);
            const auto generation = trip->generation.lock();
            if (generation != nullptr && *generation == trip->sent_in) {
                trip->order->round_trip_back();
            }
        },
        new RoundTrip{this, generation_, *generation_});
}

void InputOrder::marker_back() {
    waiting_ = false;
    marker_out_ = false;
    handed_keys_.clear();
    waits_.marker_back();
    drain();
}

void InputOrder::round_trip_back() {
    waiting_ = false;
    waits_.round_trip_back();
    drain();
}

} // namespace veltrane
