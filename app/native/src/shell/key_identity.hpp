#pragma once

// Which key a key event is. GTK may hand a handler a copy of the event it read (one rewritten for
// a grab), and an input method that took a key posts it again later as an event of its own, so a
// key is recognised by what it says, not by where it lies.
//
// An input method marks what it did with a key in two bits GDK leaves unused (IBus and Fcitx use
// the same two): "taken" once it has taken the key to answer for it later, "passed on" on the key
// it posts again, which it then lets through at once. The key it posts again is the key that was
// made; Fcitx gives it the time of the oldest key it still holds with that key value and state,
// so its time says nothing.

#include <gtk/gtk.h>
#include <string_view>

namespace veltrane {

inline constexpr guint kTakenByInputMethod = 1U << 24;
inline constexpr guint kPassedOnByInputMethod = 1U << 25;
inline constexpr guint kInputMethodMarks = kTakenByInputMethod | kPassedOnByInputMethod;

struct KeyIdentity {
    GdkEventType type = GDK_NOTHING;
    guint32 time = 0;
    guint16 keycode = 0;
    guint keyval = 0;
    guint state = 0; // without the input method's marks
    bool operator==(const KeyIdentity&) const = default;

    static KeyIdentity of(const GdkEventKey& key);
    // The same key, whatever time the input method gave the event it posts again.
    bool same_key_as(const KeyIdentity& other) const;
};

// The same event of the same key: the same key at the same time, with the same marks.
bool same_key_event(const GdkEventKey& a, const GdkEventKey& b);

// The key value of the shell's marker, a press of no key (key code 0) sent past the input method
// to learn when the page has handled the keys before it. A modifier key: the page has no use for
// it. (A compose sequence of GTK's own under way takes even a modifier: the shell ends one before
// it sends the marker.) The page sees it as the DOM key WebKitGTK names this key value;
// marker_key.json holds the two names, and the tests of both sides read it.
inline constexpr guint kMarkerKeyval = GDK_KEY_Hyper_L;

// The shell's probe: a key of no key (key code 0) sent through the input method behind the keys
// it holds, which comes back once the input method has answered for them. No engine may make
// anything of it, nor end what it composes for it. IBus's engines let a release of no key value by
// before anything else, and not a press: Hangul's ends its syllable at a press it does not
// compose, and Anthy's keeps one without a word while it composes (Pinyin's does so with a
// release that has a key value). Under Fcitx it is a press of VoidSymbol, which GTK knows for no
// key.
struct ProbeKey {
    GdkEventType type = GDK_KEY_PRESS;
    guint keyval = 0;
    bool operator==(const ProbeKey&) const = default;
};

inline constexpr guint kProbeKeyval = GDK_KEY_VoidSymbol;
inline constexpr guint kProbeReleaseKeyval = 0; // no key value at all

// The probe to send through GTK's input method module with this id ("ibus", "fcitx5", ...).
ProbeKey probe_key_for(std::string_view module_id);

// A probe, as the shell sent it or as the input method hands it back: passed on as it was, or,
// where the engine forwards the keys it does not use (IBus's Hangul engine forwards a press),
// posted as a key of the module's own, not sent, with the time it last saw and a key code looked up
// for the value.
bool is_probe_key(const GdkEventKey& key);

} // namespace veltrane
