#pragma once

// A web view's page gets the keys, pointer events and menu actions in the order the user made
// them, however busy the page is.
//
// WebKit hands its page input in queues of its own, one per kind, each event only once the page
// has answered the one before it of its kind. While the page is busy a click overtakes the keys
// typed before it, and keys overtake the click before them. So the view is handed an event of
// another queue only once the page has handled every event before it (InputWaits decides when);
// meanwhile what comes is held here, in order, and handed on in that order.
//
// The input is taken as GDK hands it out, before GTK delivers it, and each input keeps the place
// it was made in. An input method takes keys there or in the view, asks its daemon or server, and
// posts them again later (see InputMethodRoute): the key it posts again is the same key, in the
// place it was made in, and whatever it sets off (a shortcut's action) comes right after it.
// Until the input method has answered for the keys it took, input made after them waits. Its
// answer is the key posted again (or the copy its engine forwards in the key's stead, which IBus's
// module posts to the view's own window), the text or preedit its engine made, or, for the keys of
// a daemon that is gone, its toolkit module giving up on it.
//
// A key marker, a key press nobody uses, tells that the page has handled the keys before it:
// WebKit hands back a key the page left alone once the page has answered it, after every key
// before it. Where the input method lets it by (IBus, Fcitx), it is sent only once the input
// method has passed on the keys made before the input that waits; where it goes through the
// input method behind them (XIM), it comes back from there as a copy, which is handed on as the
// marker. The page does see the marker, as a keydown. A round trip, a script that does nothing,
// tells the same of pointer events.
//
// A press ends what the input method still composes in the view, as a text field's focus going
// elsewhere does, before the press goes: the text lands in the field it was typed in. WebKit hands
// the page that text apart from the press, which may overtake it, so the press then waits for a
// round trip behind it. Where the module leaves the ending to its daemon (Fcitx), the text comes
// from there, and the press first waits for a probe sent behind it. It is done once for each
// press, and nothing is waited for when the input method ended nothing.

#include "shell/input_method_route.hpp"
#include "shell/input_waits.hpp"
#include "shell/key_identity.hpp"
#include "shell/one_shot_idle.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <vector>
#include <webkit2/webkit2.h>

namespace veltrane {

class InputOrder {
public:
    explicit InputOrder(WebKitWebView* view);
    ~InputOrder();
    InputOrder(const InputOrder&) = delete;
    InputOrder& operator=(const InputOrder&) = delete;

    // Runs `action`, which hands the page something of the user's (a menu action), once the
    // page has handled the input that came before it: at once when none is on its way.
    void after_input(std::function<void()> action);

    // The page's web process is gone: the events held for it go with it, and the actions run.
    // Until the page is started again, input reaches no page and waits for nothing.
    void page_lost();
    void page_started();

private:
    using Kind = InputWaits::Kind;
    // Where an input stands in the order the user made it: the inputs made before it, and for
    // an action, that it comes right after the input that set it off.
    struct Place {
        unsigned long made = 0;
        unsigned after = 0;
        auto operator<=>(const Place&) const = default;
    };
    struct Held {
        Kind kind;
        Place place;
        GdkEvent* event = nullptr; // owned; null for an action
        std::function<void()> action;
        bool passed_on = false; // a key the input method posted again
    };
    // A key that the input method took, to know it again when the input method posts it.
    struct KeyTaken {
        KeyIdentity key;
        unsigned long made;
        unsigned long noted; // the order it went to the input method in
    };
    static bool take_display_event(GdkEvent* event);
    static gboolean on_key_emitted(GSignalInvocationHint*, guint count, const GValue* values,
                                   gpointer self);
    static gboolean on_input_method_text(GSignalInvocationHint*, guint count, const GValue* values,
                                         gpointer self);

    bool claims(const GdkEvent* event) const;
    bool shown() const;
    void take(GdkEvent* event);
    bool posted_again(const GdkEvent* event) const;
    std::deque<KeyTaken>::iterator find_taken(const GdkEventKey& key);
    void take_passed_on(GdkEvent* event);
    void take_returned_marker(GdkEvent* event);
    void note_taken(const GdkEventKey& key, unsigned long made);
    void input_method_answered();
    void note_composition(GtkIMContext* context);
    bool composition_open() const;
    // Ends the composition of the view's context, as a text field does when it loses the focus;
    // whether the module committed text for it.
    bool end_composition();
    bool ends_composition_before(const GdkEvent* event, Place place);
    InputWaits::Next next_for(const Held& entry) const;
    bool may_pass(Kind kind, Place place) const;
    void hold(Held entry);
    void drain();
    void hand(Held& entry);
    void deliver(GdkEvent* event, Place place, bool passed_on);
    void see_marker(const GdkEvent* event, bool taken);
    // A key press (or release) of the shell's own for the view's window, or null when the view is
    // not shown.
    GdkEvent* new_shell_key(guint keyval, guint state, GdkEventType type = GDK_KEY_PRESS) const;
    void send_marker();
    void pass_marker(GdkEvent* marker);
    void send_round_trip();
    void marker_back();
    void round_trip_back();
    void wait_for_input_method();
    void send_probe();
    void stop_waiting_for_input_method();
    void stop_waiting_for_marker_from_input_method();
    void drop_held();

    WebKitWebView* view_;
    gulong key_hook_ = 0;
    gulong commit_hook_ = 0;
    gulong preedit_hook_ = 0;
    // Once WebKit has finished handing the marker back: the next key it takes must reach the page.
    OneShotIdle marker_back_soon_{[this] { marker_back(); }};
    guint input_method_timeout_ = 0;
    guint marker_lost_timeout_ = 0;
    // An engine says what one key made in a few signals (a commit, then the new preedit), one
    // after another: they are taken together, once GTK has done with them.
    OneShotIdle input_method_answer_soon_{[this] { input_method_answered(); }};
    // How the input method in use hands keys on; found again as each key comes.
    InputMethodRoute route_ = InputMethodRoute::Direct;
    ProbeKey probe_key_;
    // Round trips of an earlier page that may still answer are not this page's.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
    InputWaits waits_;
    std::deque<Held> held_;
    unsigned long inputs_made_ = 0;
    std::deque<KeyTaken> with_input_method_;
    unsigned long keys_noted_ = 0;
    // Keys whose last press the input method answered with text: it keeps their releases too.
    std::vector<guint16> kept_presses_;
    bool draining_ = false;
    // The input being delivered now: actions it sets off come right after it.
    std::optional<Place> delivering_;
    unsigned actions_set_off_ = 0;
    // The marker on its way to the page from here: where it goes then is not its return.
    bool passing_marker_ = false;
    bool view_took_marker_ = false;
    // A key no engine uses, sent through the input method behind the keys it holds: it comes back
    // once the input method has answered for them, also for those it kept without a word.
    bool probe_out_ = false;
    unsigned long probe_covers_ = 0; // the keys noted before it
    guint probe_timeout_ = 0;
    // The view's input method context, the press that last ended what it composed, and whether
    // the module committed text while it did.
    GtkIMContext* composing_ = nullptr;
    unsigned long composition_ended_before_ = 0;
    bool ending_composition_ = false;
    bool composition_committed_ = false;
    // The press waits for the probe sent behind the composition its daemon ends.
    bool composition_ending_with_daemon_ = false;
    // The marker went into an input method that sends it back (XIM), and how often it came back.
    bool marker_with_input_method_ = false;
    int marker_returns_ = 0;
};

} // namespace veltrane
