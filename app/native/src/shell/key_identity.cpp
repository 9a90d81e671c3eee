/*
 * Compares key events by their fields, with or without time and input method marks, and picks and
 * recognises the shell's probe key.
 */
#include "shell/key_identity.hpp"

namespace veltrane {

KeyIdentity KeyIdentity::of(const GdkEventKey& key) {
    return KeyIdentity{key.type, key.time, key.hardware_keycode, key.keyval,
                       key.state & ~kInputMethodMarks};
}

bool KeyIdentity::same_key_as(const KeyIdentity& other) const {
    return type == other.type && keycode == other.keycode && keyval == other.keyval &&
           state == other.state;
}

bool same_key_event(const GdkEventKey& a, const GdkEventKey& b) {
    // The identity leaves the marks out, so they are compared apart: a key and its copy marked as
    // passed on are different events here.
    return KeyIdentity::of(a) == KeyIdentity::of(b) &&
           (a.state & kInputMethodMarks) == (b.state & kInputMethodMarks);
}

ProbeKey probe_key_for(std::string_view module_id) {
    if (module_id == "ibus") {
        return ProbeKey{GDK_KEY_RELEASE, kProbeReleaseKeyval};
    }
    return ProbeKey{GDK_KEY_PRESS, kProbeKeyval};
}

bool is_probe_key(const GdkEventKey& key) {
    if (key.type == GDK_KEY_RELEASE) {
        // No engine forwards a release of no key value: it comes back only as it was sent.
        return key.keyval == kProbeReleaseKeyval && key.send_event != 0 &&
               key.hardware_keycode == 0;
    }
    if (key.type != GDK_KEY_PRESS || key.keyval != kProbeKeyval) {
        return false;
    }
    // A press sent as an event must have key code 0; one not sent needs the passed-on mark, so an
    // unmarked VoidSymbol press is no probe.
    return key.send_event != 0 ? key.hardware_keycode == 0
                               : (key.state & kPassedOnByInputMethod) != 0;
}

} // namespace veltrane
