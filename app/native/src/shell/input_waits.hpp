#pragma once

// What a web view's page may still owe of the input handed to it, and so what must come back
// from the page before an input of a given kind may follow.
//
// WebKit sends its page one key at a time, the next once the page has answered the one before,
// and the same, in a queue of its own, for pointer events; a motion that has not gone yet is
// merged with the next one. Keys are done when a key marker comes back behind them. Pointer
// events are done after round trips: each one comes back behind the pointer event that WebKit
// last sent, and WebKit has then sent the next one it held, so as many round trips as pointer
// events may still wait, and one more, see them all handled.

namespace veltrane {

class InputWaits {
public:
    enum class Kind { Key, Button, Motion, Action };

    struct Wait {
        bool key_marker = false; // a key marker, sent behind the keys handed
        int round_trips = 0;     // round trips to the page, one after another
        bool none() const { return !key_marker && round_trips == 0; }
        bool operator==(const Wait&) const = default;
    };

    // What must come back before an input of the kind is handed to the page.
    Wait before(Kind kind) const;

    void handed(Kind kind);

    // A key marker came back: the keys before it are handled, and it was a round trip too.
    void marker_back();
    void round_trip_back();

    // A new page owes nothing.
    void clear();

private:
    bool keys_on_way_ = false;
    bool buttons_on_way_ = false;
    int pointer_debt_ = 0;
    bool in_motion_ = false;
};

} // namespace veltrane
