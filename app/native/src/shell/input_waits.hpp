#pragma once

// What a web view's page may still owe of the input handed to it, what is on its way to tell,
// and so whether an input of a given kind may go to the page now. This is the one place that
// decides it for input as it is made. A key an input method posts again was made earlier and
// has had its turn: it goes at its own place, and what was made after it waits for it.
//
// WebKit sends its page one event at a time from each of its queues, the next once the page has
// answered the one before: keys in one, presses, releases and moves in another, wheel turns in a
// third; a move that has not gone yet is merged with the next one. Input from one queue may
// overtake input from another, so an input waits until the page has handled what came before it
// from the others. Keys are done when a key marker comes back behind them. Pointer events are
// done after round trips: each one comes back behind the pointer event that WebKit last sent,
// and WebKit has then sent the next one it held, so as many round trips as pointer events may
// still wait, and one more, see them all handled.
//
// The press that makes a click a double or triple one waits for the pointer events of its own
// queue too, and for what the page put off when it took them. It selects a word or a line of
// what the page drew in answer to the click before it, as on an idle page, where a person's
// second press comes once the page is done with that click: a render still to come, or the
// selection a render restored still being applied, leaves the word a plain selection, which
// WebKit copies without the space that sets a copied word off when it is pasted.
//
// A page that is gone owes nothing and will answer nothing: input then reaches no page and
// waits for nothing, until the page is started again.

namespace veltrane {

class InputWaits {
public:
    // MultiPress: the press GDK made a double or triple press of; the rest of the buttons' queue
    // is Button.
    enum class Kind { Key, Button, MultiPress, Wheel, Motion, Action };

    // What must come back before an input of a kind is handed to the page.
    struct Owed {
        bool key_marker = false; // a key marker, sent behind the keys handed
        int round_trips = 0;     // round trips to the page, one after another
        bool none() const { return !key_marker && round_trips == 0; }
        bool operator==(const Owed&) const = default;
    };

    enum class Next {
        Pass,               // the input may go to the page now
        SendMarker,         // send a key marker first
        SendRoundTrip,      // send a round trip first
        Wait,               // a marker or round trip is on its way
        WaitForInputMethod, // keys made before it are still with the input method
    };

    // Whether an input of the kind may go now, and if not, what to do. A marker sent now would
    // overtake the keys that an input method has taken and not yet passed on.
    Next next(Kind kind, bool keys_with_input_method = false) const;
    Owed owed_before(Kind kind) const;

    // An input method that makes text of the keys it took later, and hands it to the page apart
    // from them (IBus, Fcitx): text made of a key would pass the keys before it still on their
    // way, so a key goes only once those are handled.
    void set_text_apart_from_keys(bool apart) { text_apart_ = apart; }

    void handed(Kind kind);
    // Text an input method handed the page apart from any key (what it composed, ended at a
    // press): it is handled once a round trip sent after it comes back.
    void text_handed();
    void marker_sent();
    void round_trip_sent();
    bool marker_out() const { return marker_out_; }

    // A key marker came back: the keys before it are handled, and it was a round trip too. Also
    // when it can no longer come: it went to another window, or the view is not shown.
    void marker_back();
    void round_trip_back();

    // Nothing handed before can be answered any more (the view is no longer shown).
    void forget();
    // The page's web process is gone; until it starts again input reaches no page.
    void page_lost();
    void page_started();
    bool page_present() const { return present_; }

private:
    bool keys_on_way_ = false;
    bool buttons_on_way_ = false;
    bool wheel_on_way_ = false;
    int pointer_debt_ = 0;
    bool in_motion_ = false;
    bool marker_out_ = false;
    bool round_trip_out_ = false;
    bool present_ = true;
    bool text_apart_ = false;
    bool text_on_way_ = false;
    bool text_trip_out_ = false; // a round trip or marker sent after the text is out
};

} // namespace veltrane
