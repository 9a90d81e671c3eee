#include "shell/input_order.hpp"

#include "shell/display_events.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

// How long an input method may keep keys without a word before it counts as lost. IBus's and
// Fcitx's modules give up on their daemon after D-Bus's 25 s and pass the key on themselves;
// silence beyond that is a module that will not answer.
constexpr guint kInputMethodLostMs = 30000;

// How long an input method may be silent on keys it took before the shell asks it, with a probe
// behind them, whether it has done with them: it answers keys in milliseconds when it can.
constexpr guint kProbeAfterSilenceMs = 100;

// Keys an input method that sends every key back (XIM) may still hold copies of, at most: the
// keys of a field it does not see (no text field has the focus) never come back.
constexpr std::size_t kForwardedKeysKept = 256;

bool is_key(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
}

bool is_marker(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS && event->key.send_event != 0 &&
           event->key.keyval == kMarkerKeyval && event->key.hardware_keycode == 0;
}

bool is_probe(const GdkEvent* event) {
    return is_key(event) && is_probe_key(event->key);
}

// No key of a keyboard has the key code 0: a press with it that is not the marker is the copy
// of the marker that an input method which sends keys back made of it. XIM's carries no key
// value.
bool is_marker_copy(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS && event->key.hardware_keycode == 0 && !is_marker(event) &&
           !is_probe(event);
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
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
        return InputWaits::Kind::MultiPress;
    case GDK_BUTTON_PRESS:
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
    // Text an input method's engine makes of the keys it took is its answer for them.
    commit_hook_ = g_signal_add_emission_hook(g_signal_lookup("commit", GTK_TYPE_IM_CONTEXT), 0,
                                              on_input_method_text, this, nullptr);
    preedit_hook_ =
        g_signal_add_emission_hook(g_signal_lookup("preedit-changed", GTK_TYPE_IM_CONTEXT), 0,
                                   on_input_method_text, this, nullptr);
}

InputOrder::~InputOrder() {
    std::erase(orders(), this);
    note_composition(nullptr);
    g_signal_remove_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), key_hook_);
    g_signal_remove_emission_hook(g_signal_lookup("commit", GTK_TYPE_IM_CONTEXT), commit_hook_);
    g_signal_remove_emission_hook(g_signal_lookup("preedit-changed", GTK_TYPE_IM_CONTEXT),
                                  preedit_hook_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
    stop_waiting_for_input_method();
    stop_waiting_for_marker_from_input_method();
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
    // Keys go to the window, which hands them to its focus: the view's, when it has it. A key an
    // engine forwards (IBus's) the module posts to the view's own window instead.
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
    const bool to_view =
        target == toplevel || (target == GTK_WIDGET(view_) && from_input_method(event));
    return to_view && GTK_IS_WINDOW(toplevel) &&
           gtk_window_get_focus(GTK_WINDOW(toplevel)) == GTK_WIDGET(view_);
}

bool InputOrder::may_pass(Kind kind, Place place) const {
    const bool first = held_.empty() || place < held_.front().place;
    return first && next_for(Held{kind, place, nullptr, {}, false}) == InputWaits::Next::Pass;
}

InputWaits::Next InputOrder::next_for(const Held& entry) const {
    if (composition_ending_with_daemon_) {
        return InputWaits::Next::Wait; // the probe behind it comes back
    }
    // A marker that goes through the input method comes behind the keys it holds anyway.
    const bool keys_before_with_input_method =
        route_ == InputMethodRoute::Marked &&
        std::any_of(with_input_method_.begin(), with_input_method_.end(),
                    [&](const KeyTaken& key) { return key.made < entry.place.made; });
    return waits_.next(entry.kind, keys_before_with_input_method);
}

void InputOrder::take(GdkEvent* event) {
    if (is_key(event)) {
        const std::string module = current_input_method_module();
        route_ = input_method_route(module);
        probe_key_ = probe_key_for(module);
        waits_.set_text_apart_from_keys(route_ == InputMethodRoute::Marked);
        if (marker_with_input_method_ && is_marker_copy(event)) {
            take_returned_marker(event);
            return;
        }
        if (posted_again(event)) {
            take_passed_on(event);
            return;
        }
        if (route_ == InputMethodRoute::Unknown) {
            // Nothing tells when such a key is done with: it waits for nothing, and nothing
            // waits for it.
            deliver(event, Place{++inputs_made_, 0}, true);
            return;
        }
    }
    const Kind kind = *kind_of(event);
    const Place place{++inputs_made_, 0};
    if (may_pass(kind, place) && !ends_composition_before(event, place)) {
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

bool InputOrder::posted_again(const GdkEvent* event) const {
    if (from_input_method(event)) {
        return true;
    }
    // XIM's copy says nothing of where it comes from, but it is the key as it was made, time
    // and all, and no two keys are made with one time.
    return route_ == InputMethodRoute::Forwarding &&
           std::any_of(
               with_input_method_.begin(), with_input_method_.end(),
               [&](const KeyTaken& taken) { return taken.key == KeyIdentity::of(event->key); });
}

std::deque<InputOrder::KeyTaken>::iterator InputOrder::find_taken(const GdkEventKey& key) {
    const KeyIdentity posted = KeyIdentity::of(key);
    const auto same_time = std::find_if(with_input_method_.begin(), with_input_method_.end(),
                                        [&](const KeyTaken& taken) { return taken.key == posted; });
    if (same_time != with_input_method_.end()) {
        return same_time;
    }
    // The input method answers in order, so the oldest key it holds that is the same key is the
    // one it posts, whatever time it gave it.
    return std::find_if(with_input_method_.begin(), with_input_method_.end(),
                        [&](const KeyTaken& taken) { return taken.key.same_key_as(posted); });
}

void InputOrder::take_passed_on(GdkEvent* event) {
    if (is_marker(event)) {
        deliver_display_event(event); // no marker of ours goes by the input method
        return;
    }
    if (is_probe(event)) {
        // The input method answers in order: it has answered for every key made before the
        // probe.
        if (probe_out_) {
            probe_out_ = false;
            std::erase_if(with_input_method_,
                          [&](const KeyTaken& taken) { return taken.noted <= probe_covers_; });
            if (std::exchange(composition_ending_with_daemon_, false) && composition_committed_) {
                waits_.text_handed();
            }
            if (with_input_method_.empty()) {
                stop_waiting_for_input_method();
            }
            drain();
        }
        return; // it was never the user's: the page does not get it
    }
    const auto found = find_taken(event->key);
    // A key the input method made of its own stands where it comes.
    const Place place{found != with_input_method_.end() ? found->made : inputs_made_, 0};
    if (found != with_input_method_.end()) {
        // It answers in order: the keys before it are done with too.
        with_input_method_.erase(with_input_method_.begin(), found + 1);
    }
    if (with_input_method_.empty()) {
        stop_waiting_for_input_method();
    }
    if (!held_.empty() && held_.front().place < place) {
        hold(Held{Kind::Key, place, gdk_event_copy(event), {}, true});
    } else {
        // Its place came when it was made: nothing held was made before it. Input made since
        // waited for it, so it goes on without asking whether it may.
        waits_.handed(Kind::Key);
        deliver(event, place, true);
    }
    drain();
}

void InputOrder::take_returned_marker(GdkEvent* event) {
    // The server answers in order: every key before the marker is answered.
    with_input_method_.clear();
    stop_waiting_for_input_method();
    stop_waiting_for_marker_from_input_method();
    if (++marker_returns_ > 1) {
        // It went back into the input method once more instead of to the page: it will not
        // reach the page from here.
        marker_with_input_method_ = false;
        marker_back_soon_.schedule();
        return;
    }
    // Handed on in the marker's own form, which the page knows and WebKit hands back as it is.
    GdkEvent* marker = gdk_event_copy(event);
    marker->key.keyval = kMarkerKeyval;
    marker->key.state = kPassedOnByInputMethod;
    marker->key.send_event = TRUE;
    marker->key.is_modifier = 1;
    pass_marker(marker);
    gdk_event_free(marker);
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
    // Handing an event on may run a loop of its own that hands out more: the loop below goes
    // on.
    if (draining_) {
        return;
    }
    draining_ = true;
    bool waiting = false;
    while (!waiting && !held_.empty()) {
        switch (next_for(held_.front())) {
        case InputWaits::Next::Pass: {
            if (ends_composition_before(held_.front().event, held_.front().place)) {
                break; // its text goes to the page first
            }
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
    // GTK may change the event on its way: what the key was is read before.
    const std::optional<GdkEventKey> made =
        is_key(event) && !passed_on ? std::optional<GdkEventKey>(event->key) : std::nullopt;
    const std::optional<Place> outer = std::exchange(delivering_, place);
    const unsigned outer_actions = std::exchange(actions_set_off_, 0);
    deliver_display_event(event);
    delivering_ = outer;
    actions_set_off_ = outer_actions;
    if (made) {
        GdkEventKey handed = *made;
        handed.state = event->key.state;
        note_taken(handed, place.made);
    }
}

void InputOrder::note_taken(const GdkEventKey& key, unsigned long made) {
    if (route_ == InputMethodRoute::Forwarding) {
        // Every key goes to the server, and the copy of those it leaves to the page comes back.
        with_input_method_.push_back(KeyTaken{KeyIdentity::of(key), made, ++keys_noted_});
        if (with_input_method_.size() > kForwardedKeysKept) {
            with_input_method_.pop_front();
        }
        return;
    }
    // The input method marks the key it took to answer for later.
    if ((key.state & kTakenByInputMethod) == 0) {
        return;
    }
    const auto kept = std::find(kept_presses_.begin(), kept_presses_.end(), key.hardware_keycode);
    if (key.type == GDK_KEY_RELEASE && kept != kept_presses_.end()) {
        // Its press became text: the engine keeps the release too, and says nothing of it.
        kept_presses_.erase(kept);
        return;
    }
    with_input_method_.push_back(KeyTaken{KeyIdentity::of(key), made, ++keys_noted_});
}

gboolean InputOrder::on_input_method_text(GSignalInvocationHint* hint, guint count,
                                          const GValue* values, gpointer data) {
    auto* self = static_cast<InputOrder*>(data);
    // The view's context passes on what the module's own context said: one answer, not two.
    if (count < 1 || !GTK_IS_IM_MULTICONTEXT(g_value_get_object(&values[0]))) {
        return TRUE;
    }
    if (self->ending_composition_ || self->composition_ending_with_daemon_) {
        // What the module ends for a press is no answer for a key.
        self->composition_committed_ |=
            hint->signal_id == g_signal_lookup("commit", GTK_TYPE_IM_CONTEXT);
        return TRUE;
    }
    if (gtk_widget_has_focus(GTK_WIDGET(self->view_))) {
        self->note_composition(GTK_IM_CONTEXT(g_value_get_object(&values[0])));
    }
    // Text made while an input is handed on is that input's own (XIM's copy, GTK's compose).
    if (self->with_input_method_.empty() || self->input_method_answer_soon_.pending() ||
        self->delivering_) {
        return TRUE;
    }
    self->input_method_answer_soon_.schedule();
    return TRUE;
}

void InputOrder::note_composition(GtkIMContext* context) {
    if (composing_ == context) {
        return;
    }
    if (composing_ != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(composing_),
                                     reinterpret_cast<gpointer*>(&composing_));
    }
    composing_ = context;
    if (composing_ != nullptr) {
        g_object_add_weak_pointer(G_OBJECT(composing_), reinterpret_cast<gpointer*>(&composing_));
    }
}

bool InputOrder::composition_open() const {
    if (composing_ == nullptr) {
        return false;
    }
    gchar* preedit = nullptr;
    gtk_im_context_get_preedit_string(composing_, &preedit, nullptr, nullptr);
    const bool open = preedit != nullptr && preedit[0] != '\0';
    g_free(preedit);
    return open;
}

bool InputOrder::end_composition() {
    composition_committed_ = false;
    ending_composition_ = true;
    // As when the focus leaves a text field: the module ends the composition in the field it was
    // typed in, at once (IBus commits what its engine marked to be committed), and its engine
    // hears of it after. The context has the focus again for the keys after.
    gtk_im_context_focus_out(composing_);
    if (composing_ != nullptr) {
        gtk_im_context_focus_in(composing_);
    }
    // GTK's own compose sequences (a dead key, a code half typed) take no notice of the focus: a
    // text field drops them when it is clicked, and so does the page.
    if (route_ == InputMethodRoute::Direct && composition_open()) {
        gtk_im_context_reset(composing_);
    }
    ending_composition_ = false;
    return composition_committed_;
}

bool InputOrder::ends_composition_before(const GdkEvent* event, Place place) {
    if (event == nullptr || event->type != GDK_BUTTON_PRESS || composing_ == nullptr ||
        route_ == InputMethodRoute::Unknown || composition_ended_before_ == place.made ||
        !gtk_widget_has_focus(GTK_WIDGET(view_))) {
        return false;
    }
    // Once for the press: a module that keeps its composition open keeps it.
    composition_ended_before_ = place.made;
    if (!composition_open()) {
        return false;
    }
    if (end_composition()) {
        waits_.text_handed();
        return true;
    }
    // A module whose daemon ends the composition (Fcitx's commits what it showed) sends the text
    // from there, after the module has let the focus go: ahead of its answer for a probe sent now.
    if (route_ != InputMethodRoute::Marked) {
        return false;
    }
    send_probe();
    if (!probe_out_) {
        return false;
    }
    composition_ending_with_daemon_ = true;
    wait_for_input_method();
    return true;
}

void InputOrder::input_method_answered() {
    // The answer is for the oldest press it holds, and with it the releases before the next.
    const auto press =
        std::find_if(with_input_method_.begin(), with_input_method_.end(),
                     [](const KeyTaken& taken) { return taken.key.type == GDK_KEY_PRESS; });
    if (press == with_input_method_.end()) {
        return;
    }
    kept_presses_.push_back(press->key.keycode);
    auto end = std::find_if(press + 1, with_input_method_.end(),
                            [](const KeyTaken& taken) { return taken.key.type == GDK_KEY_PRESS; });
    for (auto release = press + 1; release != end; ++release) {
        std::erase(kept_presses_, release->key.keycode);
    }
    with_input_method_.erase(with_input_method_.begin(), end);
    if (with_input_method_.empty()) {
        stop_waiting_for_input_method();
    }
    drain();
}

void InputOrder::wait_for_input_method() {
    if (probe_timeout_ == 0 && !probe_out_) {
        probe_timeout_ = g_timeout_add(
            kProbeAfterSilenceMs,
            +[](gpointer data) -> gboolean {
                auto* order = static_cast<InputOrder*>(data);
                order->probe_timeout_ = 0;
                if (!order->with_input_method_.empty()) {
                    order->send_probe();
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }
    if (input_method_timeout_ != 0) {
        return;
    }
    input_method_timeout_ = g_timeout_add(
        kInputMethodLostMs,
        +[](gpointer data) -> gboolean {
            auto* order = static_cast<InputOrder*>(data);
            order->input_method_timeout_ = 0;
            order->with_input_method_.clear();
            order->probe_out_ = false;
            order->composition_ending_with_daemon_ = false;
            order->drain();
            return G_SOURCE_REMOVE;
        },
        this);
}

void InputOrder::send_probe() {
    GdkEvent* probe = new_shell_key(probe_key_.keyval, 0, probe_key_.type);
    if (probe == nullptr) {
        return;
    }
    probe_covers_ = keys_noted_;
    gtk_widget_event(GTK_WIDGET(view_), probe);
    // Only what the input method took comes back from it.
    probe_out_ = (probe->key.state & kTakenByInputMethod) != 0;
    gdk_event_free(probe);
}

void InputOrder::stop_waiting_for_input_method() {
    for (guint* timeout : {&input_method_timeout_, &probe_timeout_}) {
        if (*timeout != 0) {
            g_source_remove(*timeout);
            *timeout = 0;
        }
    }
}

void InputOrder::see_marker(const GdkEvent* event, bool taken) {
    if (passing_marker_ && is_marker(event)) {
        view_took_marker_ = taken;
    }
}

GdkEvent* InputOrder::new_shell_key(guint keyval, guint state, GdkEventType type) const {
    GtkWidget* widget = GTK_WIDGET(view_);
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    if (window == nullptr || !shown()) {
        return nullptr;
    }
    GdkEvent* key = gdk_event_new(type);
    key->key.window = GDK_WINDOW(g_object_ref(window));
    key->key.send_event = TRUE;
    key->key.time = gtk_get_current_event_time();
    key->key.keyval = keyval;
    key->key.state = state;
    key->key.is_modifier = keyval == kMarkerKeyval ? 1 : 0;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    if (GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr) {
        gdk_event_set_device(key, keyboard);
    }
    return key;
}

void InputOrder::send_marker() {
    // A compose sequence of GTK's own under way takes every key, the marker too, and hands none
    // of them on: it ends first, as when the focus leaves a text field.
    if (route_ == InputMethodRoute::Direct && gtk_widget_has_focus(GTK_WIDGET(view_)) &&
        composition_open()) {
        end_composition();
    }
    waits_.marker_sent();
    // Past the input method at once: it comes behind what the input method has passed on.
    GdkEvent* marker = new_shell_key(kMarkerKeyval, kPassedOnByInputMethod);
    if (marker == nullptr) {
        marker_back(); // nothing handed to a view off the screen comes back
        return;
    }
    marker_returns_ = 0;
    marker_with_input_method_ = route_ == InputMethodRoute::Forwarding;
    pass_marker(marker);
    gdk_event_free(marker);
    if (marker_with_input_method_ && marker_lost_timeout_ == 0) {
        // A server that keeps the marker without a word (XIM's with an engine that composes) is
        // as lost as one that keeps keys: the keys before it have had their time.
        marker_lost_timeout_ = g_timeout_add(
            kInputMethodLostMs,
            +[](gpointer data) -> gboolean {
                auto* order = static_cast<InputOrder*>(data);
                order->marker_lost_timeout_ = 0;
                if (order->marker_with_input_method_) {
                    order->marker_back();
                }
                return G_SOURCE_REMOVE;
            },
            this);
    }
}

void InputOrder::stop_waiting_for_marker_from_input_method() {
    if (marker_lost_timeout_ != 0) {
        g_source_remove(marker_lost_timeout_);
        marker_lost_timeout_ = 0;
    }
}

void InputOrder::pass_marker(GdkEvent* marker) {
    passing_marker_ = true;
    view_took_marker_ = false;
    gtk_widget_event(GTK_WIDGET(view_), marker);
    passing_marker_ = false;
    if (!view_took_marker_) {
        marker_with_input_method_ = false;
        marker_back_soon_.schedule(); // WebKit passed it on at once: it will not reach the page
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
    self->marker_back_soon_.schedule();
    return TRUE;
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
    marker_with_input_method_ = false;
    stop_waiting_for_marker_from_input_method();
    if (route_ == InputMethodRoute::Forwarding) {
        with_input_method_.clear(); // the keys before the marker are done with
    }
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
    kept_presses_.clear();
    probe_out_ = false;
    composition_ending_with_daemon_ = false;
    marker_with_input_method_ = false;
    stop_waiting_for_input_method();
    stop_waiting_for_marker_from_input_method();
    marker_back_soon_.cancel();
    input_method_answer_soon_.cancel();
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
