#pragma once

// A web view's page gets the keys, pointer presses and menu actions in the order the user made
// them, however busy the page is.
//
// WebKit hands its page keys and pointer events in two queues of its own, each event only once
// the page has answered the one before it of its kind. While the page is busy a click overtakes
// the keys typed before it, and keys overtake the click before them. So the view is handed an
// event of the other kind only once the page has handled every event before it; meanwhile what
// comes is held here, in order, and handed on in that order.
//
// What must come back from the page first is InputWaits'. A key marker: WebKit hands back a key
// that the page left alone once the page has answered it, after every key before it, so a key
// nobody uses comes back behind them. A round trip: a script that does nothing.

#include "shell/input_waits.hpp"

#include <deque>
#include <functional>
#include <gtk/gtk.h>
#include <memory>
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
    void page_lost();

private:
    using Kind = InputWaits::Kind;
    struct Held {
        Kind kind;
        GdkEvent* event = nullptr; // owned; null for an action
        std::function<void()> action;
    };
    struct KeySeen {
        GdkEventType type;
        guint32 time;
        guint16 keycode;
        guint keyval;
        guint state;
    };
    static gboolean on_event(GtkWidget* view, GdkEvent* event, gpointer self);
    static gboolean on_key_emitted(GSignalInvocationHint*, guint count, const GValue* values,
                                   gpointer self);

    gboolean take(GdkEvent* event);
    bool handed_back(const GdkEventKey& key);
    void note_handed(Kind kind, const GdkEvent* event);
    void drain();
    void send_marker();
    void send_round_trip();
    void marker_back();
    void round_trip_back();
    void clear();

    WebKitWebView* view_;
    gulong key_hook_ = 0;
    guint marker_idle_ = 0;
    // Round trips of an earlier page that may still answer are not this page's.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
    InputWaits waits_;
    // A marker or a round trip is on its way.
    bool waiting_ = false;
    bool marker_out_ = false;
    bool sending_ = false;
    std::deque<Held> held_;
    // Keys handed to the view, to tell them from the user's when WebKit hands them back.
    std::deque<KeySeen> handed_keys_;
};

} // namespace veltrane
