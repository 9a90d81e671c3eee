#include "shell/input_order.hpp"

#include "shell/display_events.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

// A modifier key: the page has no use for it, and a compose sequence under way ignores it.
constexpr guint kMarkerKeyval = GDK_KEY_Hyper_L;

// Bits GDK leaves unused, which an input method (IBus; Fcitx uses the same two) sets on a key:
// the first once it has taken the key to answer for it later, the second on the key it posts
// again, which it then lets through at once.
constexpr guint kTakenByInputMethod = 1U << 24;
constexpr guint kPassedOnByInputMethod = 1U << 25;
constexpr guint kInputMethodMarks = kTakenByInputMethod | kPassedOnByInputMethod;

// How long an input method may keep keys without a word before they count as kept for good (a
// compose sequence, text it committed instead): it answers in milliseconds, busy page or not.
constexpr guint kInputMethodSilenceMs = 1000;

bool is_key(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
}

bool is_marker(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS && event->key.send_event != 0 &&
           event->key.keyval == kMarkerKeyval && event->key.hardware_keycode == 0;
}

bool from_input_method(const GdkEvent* event) {
    return is_key(event) && (event->key.state & kInputMethodMarks) != 0;
}

bool is_multi_press(const GdkEvent* event) {
    return event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS;
}

// The kind of a pointer or key event that goes to a web view; the rest are not ordered.
std::optional<InputWaits::Kind> kind_of(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        return InputWaits::Kind::Key;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        return InputWaits::Kind::Button;
    case GDK_SCROLL:
        return InputWaits::Kind::Wheel;
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
        return InputWaits::Kind::Motion;
    default:
        return std::nullopt;
    }
}

// A round trip's answer, for the order whose page it went to, if both are still there.
struct RoundTrip {
    InputOrder* order;
    std::weak_ptr<unsigned> generation;
    unsigned sent_in;
};

// Every view's order.
std::vector<InputOrder*>& orders() {
    static std::vector<InputOrder*> all;
    return all;
}

} // namespace

InputOrder::InputOrder(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {
    set_display_event_taker(take_display_event);
    watch_display_events();
    orders().push_back(this);
    // Whether the view took the marker on its way to the page (it reached the view), or WebKit
    // passed it on (it came out of the view again).
    g_signal_connect(view_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                         static_cast<InputOrder*>(self)->see_marker(event, true);
                         return FALSE;
                     }),
                     this);
    g_signal_connect_after(view_, "key-press-event",
                           G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                               static_cast<InputOrder*>(self)->see_marker(event, false);
                               return FALSE;
                           }),
                           this);
    // A view off the screen takes no input, and nothing handed to it can be told handled.
    g_signal_connect(view_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* order = static_cast<InputOrder*>(self);
                         order->waits_.forget();
                         order->drop_held();
                     }),
                     this);
    // The marker comes back to whichever window takes the keys then, a dialog's as well.
    key_hook_ = g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0,
                                           on_key_emitted, this, nullptr);
}

InputOrder::~InputOrder() {
    std::erase(orders(), this);
    g_signal_remove_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), key_hook_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
    if (marker_idle_ != 0) {
        g_source_remove(marker_idle_);
    }
    if (input_method_timeout_ != 0) {
        g_source_remove(input_method_timeout_);
    }
    for (Held& held : held_) {
        if (held.event != nullptr) {
            gdk_event_free(held.event);
        }
    }
}

bool InputOrder::take_display_event(GdkEvent* event) {
    for (InputOrder* order : orders()) {
        if (order->claims(event)) {
            order->take(event);
            return true;
        }
    }
    return false;
}

bool InputOrder::shown() const {
    return gtk_widget_get_mapped(GTK_WIDGET(view_)) != FALSE;
}

bool InputOrder::claims(const GdkEvent* event) const {
    if (!kind_of(event) || !shown()) {
        return false;
    }
    GtkWidget* target = gtk_get_event_widget(const_cast<GdkEvent*>(event));
    if (!is_key(event)) {
        return target == GTK_WIDGET(view_);
    }
    // Keys go to the window, which hands them to its focus: the view's, when it has it.
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    return target == toplevel && GTK_IS_WINDOW(toplevel) &&
           gtk_window_get_focus(GTK_WINDOW(toplevel)) == GTK_WIDGET(view_);
}

bool InputOrder::may_pass(Kind kind, Place place) const {
    const bool first = held_.empty() || place < held_.front().place;
    return first && next_for(Held{kind, place, nullptr, {}, false}) == InputWaits::Next::Pass;
}

InputWaits::Next InputOrder::next_for(const Held& entry) const {
    const bool keys_before_with_input_method =
        std::any_of(with_input_method_.begin(), with_input_method_.end(),
                    [&](const KeyTaken& key) { return key.made < entry.place.made; });
    return waits_.next(entry.kind, keys_before_with_input_method);
}

void InputOrder::take(GdkEvent* event) {
    if (from_input_method(event)) {
        take_passed_on(event);
        return;
    }
    const Kind kind = *kind_of(event);
    const Place place{++inputs_made_, 0};
    if (may_pass(kind, place)) {
        waits_.handed(kind);
        deliver(event, place, false);
        return;
    }
    // Held motion is only where the pointer went: the latest place will do.
    if (event->type == GDK_MOTION_NOTIFY && !held_.empty() && held_.back().event != nullptr &&
        held_.back().event->type == GDK_MOTION_NOTIFY) {
        gdk_event_free(held_.back().event);
        held_.back().event = gdk_event_copy(event);
    } else {
        hold(Held{kind, place, gdk_event_copy(event), {}, false});
    }
    drain();
}

void InputOrder::take_passed_on(GdkEvent* event) {
    if (is_marker(event)) {
        deliver_display_event(event); // no marker of ours goes by the input method
        return;
    }
    const GdkEventKey& key = event->key;
    const auto same = [&](const KeyTaken& taken) {
        return taken.type == key.type && taken.time == key.time &&
               taken.keycode == key.hardware_keycode && taken.keyval == key.keyval &&
               taken.state == (key.state & ~kInputMethodMarks);
    };
    const auto found = std::find_if(with_input_method_.begin(), with_input_method_.end(), same);
    // A key the input method made of its own stands where it comes.
    const Place place{found != with_input_method_.end() ? found->made : inputs_made_, 0};
    if (found != with_input_method_.end()) {
        // It answers in order: the keys before it are done with too.
        with_input_method_.erase(with_input_method_.begin(), found + 1);
    }
    if (input_method_timeout_ != 0) {
        g_source_remove(input_method_timeout_);
        input_method_timeout_ = 0;
    }
    if (!held_.empty() && held_.front().place < place) {
        hold(Held{Kind::Key, place, gdk_event_copy(event), {}, true});
    } else {
        // Its place came when it was made: nothing held was made before it.
        waits_.handed(Kind::Key);
        deliver(event, place, true);
    }
    drain();
}

void InputOrder::after_input(std::function<void()> action) {
    // An action set off by an input (a shortcut) comes right after it.
    const Place place =
        delivering_ ? Place{delivering_->made, ++actions_set_off_} : Place{++inputs_made_, 0};
    if (may_pass(Kind::Action, place)) {
        action();
        return;
    }
    hold(Held{Kind::Action, place, nullptr, std::move(action), false});
    drain();
}

void InputOrder::hold(Held entry) {
    const auto at =
        std::upper_bound(held_.begin(), held_.end(), entry.place,
                         [](const Place& place, const Held& held) { return place < held.place; });
    held_.insert(at, std::move(entry));
}

void InputOrder::drain() {
    // Handing an event on may run a loop of its own that hands out more: the loop below goes on.
    if (draining_) {
        return;
    }
    draining_ = true;
    bool waiting = false;
    while (!waiting && !held_.empty()) {
        switch (next_for(held_.front())) {
        case InputWaits::Next::Pass: {
            Held entry = std::move(held_.front());
            held_.pop_front();
            hand(entry);
            break;
        }
        case InputWaits::Next::SendMarker:
            send_marker();
            break;
        case InputWaits::Next::SendRoundTrip:
            send_round_trip();
            break;
        case InputWaits::Next::Wait:
            waiting = true;
            break;
        case InputWaits::Next::WaitForInputMethod:
            wait_for_input_method();
            waiting = true;
            break;
        }
    }
    draining_ = false;
}

void InputOrder::hand(Held& entry) {
    if (entry.event == nullptr) {
        entry.action();
        return;
    }
    // WebKit takes a press that GDK made a double or triple press of as part of that one; the
    // copy handed from here is no longer in GDK's queue for WebKit to see behind it.
    const bool stands_in_next = entry.event->type == GDK_BUTTON_PRESS && !held_.empty() &&
                                held_.front().event != nullptr &&
                                is_multi_press(held_.front().event) &&
                                held_.front().event->button.button == entry.event->button.button;
    // A view taken off the screen meanwhile takes no input, as it would not have then.
    if (!stands_in_next && shown()) {
        waits_.handed(entry.kind);
        deliver(entry.event, entry.place, entry.passed_on);
    }
    gdk_event_free(entry.event);
}

void InputOrder::deliver(GdkEvent* event, Place place, bool passed_on) {
    std::optional<KeyTaken> key;
    if (is_key(event) && !passed_on) {
        const GdkEventKey& made = event->key;
        key = KeyTaken{made.type,   made.time,  made.hardware_keycode,
                       made.keyval, made.state, place.made};
    }
    const std::optional<Place> outer = std::exchange(delivering_, place);
    const unsigned outer_actions = std::exchange(actions_set_off_, 0);
    deliver_display_event(event);
    delivering_ = outer;
    actions_set_off_ = outer_actions;
    // The input method marks the key it took to answer for later.
    if (key && (event->key.state & kTakenByInputMethod) != 0) {
        with_input_method_.push_back(*key);
    }
}

void InputOrder::wait_for_input_method() {
    if (input_method_timeout_ != 0) {
        return;
    }
    input_method_timeout_ = g_timeout_add(
        kInputMethodSilenceMs,
        +[](gpointer data) -> gboolean {
            auto* order = static_cast<InputOrder*>(data);
            order->input_method_timeout_ = 0;
            order->with_input_method_.clear();
            order->drain();
            return G_SOURCE_REMOVE;
        },
        this);
}

void InputOrder::see_marker(const GdkEvent* event, bool taken) {
    if (passing_marker_ && is_marker(event)) {
        view_took_marker_ = taken;
    }
}

void InputOrder::send_marker() {
    GtkWidget* widget = GTK_WIDGET(view_);
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    waits_.marker_sent();
    if (window == nullptr || !shown()) {
        marker_back(); // nothing handed to a view off the screen comes back
        return;
    }
    GdkEvent* marker = gdk_event_new(GDK_KEY_PRESS);
    marker->key.window = GDK_WINDOW(g_object_ref(window));
    marker->key.send_event = TRUE;
    marker->key.time = gtk_get_current_event_time();
    marker->key.keyval = kMarkerKeyval;
    // Past the input method at once: it comes behind what the input method has passed on.
    marker->key.state = kPassedOnByInputMethod;
    marker->key.is_modifier = 1;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    if (GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr) {
        gdk_event_set_device(marker, keyboard);
    }
    passing_marker_ = true;
    view_took_marker_ = false;
    gtk_widget_event(widget, marker);
    passing_marker_ = false;
    gdk_event_free(marker);
    if (!view_took_marker_) {
        marker_back_later(); // WebKit passed it on at once: it will not reach the page
    }
}

gboolean InputOrder::on_key_emitted(GSignalInvocationHint*, guint count, const GValue* values,
                                    gpointer data) {
    auto* self = static_cast<InputOrder*>(data);
    if (count < 2 || self->passing_marker_ || !self->waits_.marker_out()) {
        return TRUE;
    }
    const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&values[1]));
    if (event == nullptr || !is_marker(event) ||
        event->key.window !=
            gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(self->view_)))) {
        return TRUE;
    }
    // WebKit hands it back: the page has answered every key before it.
    self->marker_back_later();
    return TRUE;
}

void InputOrder::marker_back_later() {
    if (marker_idle_ != 0) {
        return;
    }
    // Once WebKit has finished handing it back: the next key it takes must reach the page.
    marker_idle_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer order) -> gboolean {
            auto* back = static_cast<InputOrder*>(order);
            back->marker_idle_ = 0;
            back->marker_back();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void InputOrder::send_round_trip() {
    waits_.round_trip_sent();
    // It answers after the page's next task: what the page put off until then when it took
    // the pointer events (a render after a click) is done too.
    static constexpr std::string_view kAfterNextTask =
        "return new Promise((done) => setTimeout(done, 0));";
    webkit_web_view_call_async_javascript_function(
        view_, kAfterNextTask.data(), static_cast<gssize>(kAfterNextTask.size()), nullptr, nullptr,
        nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<RoundTrip> trip(static_cast<RoundTrip*>(data));
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(view), result, &error)) {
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
    waits_.marker_back();
    drain();
}

void InputOrder::round_trip_back() {
    waits_.round_trip_back();
    drain();
}

void InputOrder::page_lost() {
    waits_.page_lost();
    drop_held();
}

void InputOrder::page_started() {
    waits_.page_started();
}

void InputOrder::drop_held() {
    // What was on its way will not be answered.
    ++*generation_;
    with_input_method_.clear();
    if (input_method_timeout_ != 0) {
        g_source_remove(input_method_timeout_);
        input_method_timeout_ = 0;
    }
    if (marker_idle_ != 0) {
        g_source_remove(marker_idle_);
        marker_idle_ = 0;
    }
    std::deque<Held> held;
    held.swap(held_);
    for (Held& entry : held) {
        if (entry.event != nullptr) {
            gdk_event_free(entry.event);
        } else {
            entry.action();
        }
    }
}

} // namespace veltrane
