#include "shell/input_waits.hpp"

#include <algorithm>

namespace veltrane {

InputWaits::Wait InputWaits::before(Kind kind) const {
    const int pointer = buttons_on_way_ ? pointer_debt_ : 0;
    switch (kind) {
    case Kind::Key:
        return Wait{false, pointer};
    case Kind::Button:
        return Wait{keys_on_way_, 0};
    case Kind::Motion:
        return Wait{}; // where the pointer hovers does not depend on the keys
    case Kind::Action:
        return Wait{keys_on_way_, keys_on_way_ ? std::max(pointer - 1, 0) : pointer};
    }
    return Wait{};
}

void InputWaits::handed(Kind kind) {
    switch (kind) {
    case Kind::Key:
        keys_on_way_ = true;
        return;
    case Kind::Button:
        // The press or release, and the round trip that shows the last one handled.
        pointer_debt_ += pointer_debt_ == 0 ? 2 : 1;
        buttons_on_way_ = true;
        in_motion_ = false;
        return;
    case Kind::Motion:
        if (!in_motion_) {
            pointer_debt_ += pointer_debt_ == 0 ? 2 : 1;
        }
        in_motion_ = true;
        return;
    case Kind::Action:
        return;
    }
}

void InputWaits::marker_back() {
    keys_on_way_ = false;
    round_trip_back();
}

void InputWaits::round_trip_back() {
    pointer_debt_ = std::max(pointer_debt_ - 1, 0);
    if (pointer_debt_ == 0) {
        buttons_on_way_ = false;
        in_motion_ = false;
    }
}

void InputWaits::clear() {
    *this = InputWaits{};
}

} // namespace veltrane
