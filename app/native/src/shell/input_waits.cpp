/*
 * Keeps an account of what was handed to the page and is not yet known to be handled, and names
 * the next step an input must wait for. handed() and text_handed() add to it, marker_back() and
 * round_trip_back() settle it, and next() only reads it. Each marker or round trip has to be
 * reported as sent, or its return is ignored.
 */
#include "shell/input_waits.hpp"

#include <algorithm>

namespace veltrane {

InputWaits::Next InputWaits::next(Kind kind, bool keys_with_input_method) const {
    if (!present_) {
        return Next::Pass;
    }
    if (marker_out_ || round_trip_out_) {
        return Next::Wait;
    }
    const Owed owed = owed_before(kind);
    if (owed.key_marker) {
        return keys_with_input_method ? Next::WaitForInputMethod : Next::SendMarker;
    }
    return owed.round_trips > 0 ? Next::SendRoundTrip : Next::Pass;
}

InputWaits::Owed InputWaits::owed_before(Kind kind) const {
    // Pointer events of another queue than the input's own are on their way.
    bool other_pointer_queue = false;
    Owed owed;
    switch (kind) {
    case Kind::Key:
    case Kind::Action:
        owed.key_marker = (kind == Kind::Action || text_apart_) && keys_on_way_;
        other_pointer_queue = buttons_on_way_ || wheel_on_way_;
        break;
    case Kind::Button:
        owed.key_marker = keys_on_way_;
        other_pointer_queue = wheel_on_way_;
        break;
    case Kind::MultiPress:
        owed.key_marker = keys_on_way_;
        other_pointer_queue = buttons_on_way_ || wheel_on_way_;
        break;
    case Kind::Wheel:
        owed.key_marker = keys_on_way_;
        other_pointer_queue = buttons_on_way_;
        break;
    case Kind::Motion:
        return owed; // where the pointer hovers depends on nothing before it
    }
    // A single press leaves a debt of 2, so a key after it owes two round trips. An action after a
    // key and that press owes the marker and one round trip.
    owed.round_trips = other_pointer_queue ? pointer_debt_ : 0;
    // The marker is a round trip too.
    if (owed.key_marker && owed.round_trips > 0) {
        --owed.round_trips;
    }
    if (text_on_way_ && !owed.key_marker && owed.round_trips == 0) {
        owed.round_trips = 1;
    }
    return owed;
}

void InputWaits::handed(Kind kind) {
    if (!present_) {
        return; // it reaches no page
    }
    switch (kind) {
    case Kind::Key:
        keys_on_way_ = true;
        return;
    case Kind::Button:
    case Kind::MultiPress:
    case Kind::Wheel:
        // The event, and the round trip that shows the last one handled.
        pointer_debt_ += pointer_debt_ == 0 ? 2 : 1;
        (kind == Kind::Wheel ? wheel_on_way_ : buttons_on_way_) = true;
        in_motion_ = false;
        return;
    case Kind::Motion:
        // Only the first move of a run adds to the debt; a press or wheel turn ends the run, so
        // the next move counts again.
        if (!in_motion_) {
            pointer_debt_ += pointer_debt_ == 0 ? 2 : 1;
        }
        in_motion_ = true;
        return;
    case Kind::Action:
        return;
    }
}

void InputWaits::text_handed() {
    if (present_) {
        text_on_way_ = true;
    }
}

void InputWaits::marker_sent() {
    marker_out_ = true;
    // Remembers whether the text went before this one: text handed later is not settled by its
    // return.
    text_trip_out_ = text_on_way_;
}

void InputWaits::round_trip_sent() {
    round_trip_out_ = true;
    text_trip_out_ = text_on_way_;
}

void InputWaits::marker_back() {
    if (!marker_out_) {
        return;
    }
    marker_out_ = false;
    keys_on_way_ = false;
    // Without this round_trip_back() would return at once and settle neither the text nor the
    // pointer debt.
    round_trip_out_ = true; // it paid for one
    round_trip_back();
}

void InputWaits::round_trip_back() {
    if (!round_trip_out_) {
        return;
    }
    round_trip_out_ = false;
    if (text_trip_out_) {
        text_on_way_ = false;
        text_trip_out_ = false;
    }
    // A marker sent for keys alone gets here with no debt, which must not go below zero.
    pointer_debt_ = std::max(pointer_debt_ - 1, 0);
    if (pointer_debt_ == 0) {
        buttons_on_way_ = false;
        wheel_on_way_ = false;
        in_motion_ = false;
    }
}

void InputWaits::forget() {
    const bool present = present_;
    const bool text_apart = text_apart_;
    *this = InputWaits{};
    // These two describe the page and the input method, not input on its way, so they outlast the
    // reset.
    present_ = present;
    text_apart_ = text_apart;
}

void InputWaits::page_lost() {
    forget();
    present_ = false;
}

void InputWaits::page_started() {
    present_ = true;
}

} // namespace veltrane
