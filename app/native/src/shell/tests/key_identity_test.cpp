// A key is known again by what it says: the copy GTK hands a handler, the key an input method
// posts again with its marks and, for Fcitx, another time.

#include "shell/key_identity.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

GdkEventKey key(GdkEventType type, guint32 time, guint16 keycode, guint keyval, guint state) {
    GdkEventKey event{};
    event.type = type;
    event.time = time;
    event.hardware_keycode = keycode;
    event.keyval = keyval;
    event.state = state;
    return event;
}

const GdkEventKey kMade = key(GDK_KEY_PRESS, 1000, 38, GDK_KEY_a, GDK_SHIFT_MASK);

struct Case {
    std::string what;
    GdkEventKey other;
    bool same_event; // the very event, as a handler's copy
    bool same_key;   // the key, as an input method posts it again
};

TEST(KeyIdentityTest, TellsTheKeyAgainWhateverTheInputMethodDidToItsEvent) {
    const std::vector<Case> cases = {
        {"a copy", kMade, true, true},
        {"posted again, marked",
         key(GDK_KEY_PRESS, 1000, 38, GDK_KEY_a, GDK_SHIFT_MASK | kPassedOnByInputMethod), false,
         true},
        {"taken, marked",
         key(GDK_KEY_PRESS, 1000, 38, GDK_KEY_a, GDK_SHIFT_MASK | kTakenByInputMethod), false,
         true},
        {"posted again with an older time",
         key(GDK_KEY_PRESS, 900, 38, GDK_KEY_a, GDK_SHIFT_MASK | kPassedOnByInputMethod), false,
         true},
        {"its release", key(GDK_KEY_RELEASE, 1000, 38, GDK_KEY_a, GDK_SHIFT_MASK), false, false},
        {"another key value", key(GDK_KEY_PRESS, 1000, 38, GDK_KEY_b, GDK_SHIFT_MASK), false,
         false},
        {"another key code", key(GDK_KEY_PRESS, 1000, 39, GDK_KEY_a, GDK_SHIFT_MASK), false, false},
        {"another modifier", key(GDK_KEY_PRESS, 1000, 38, GDK_KEY_a, GDK_CONTROL_MASK), false,
         false},
        {"a later press of the key", key(GDK_KEY_PRESS, 1100, 38, GDK_KEY_a, GDK_SHIFT_MASK), false,
         true},
    };
    const KeyIdentity made = KeyIdentity::of(kMade);
    for (const Case& c : cases) {
        EXPECT_EQ(same_key_event(kMade, c.other), c.same_event) << c.what;
        EXPECT_EQ(made.same_key_as(KeyIdentity::of(c.other)), c.same_key) << c.what;
        // Its identity with the time: what XIM's copy, which keeps the time, is matched by.
        EXPECT_EQ(made == KeyIdentity::of(c.other), c.same_key && c.other.time == kMade.time)
            << c.what;
    }
}

GdkEventKey sent(GdkEventKey event) {
    event.send_event = TRUE;
    return event;
}

TEST(KeyIdentityTest, KnowsTheProbeInEachFormTheInputMethodHandsItBackIn) {
    const std::vector<std::pair<std::string, GdkEventKey>> probes = {
        {"as the shell sent it", sent(key(GDK_KEY_PRESS, 1000, 0, kProbeKeyval, 0))},
        {"passed on as it was",
         sent(key(GDK_KEY_PRESS, 1000, 0, kProbeKeyval, kPassedOnByInputMethod))},
        {"forwarded by the engine, with no time",
         key(GDK_KEY_PRESS, 0, 0, kProbeKeyval, kPassedOnByInputMethod)},
        {"forwarded, with a key code from the keymap",
         key(GDK_KEY_PRESS, 0, 94, kProbeKeyval, kPassedOnByInputMethod)},
        {"the release, as the shell sent it",
         sent(key(GDK_KEY_RELEASE, 1000, 0, kProbeReleaseKeyval, 0))},
        {"the release, passed on as it was",
         sent(key(GDK_KEY_RELEASE, 1000, 0, kProbeReleaseKeyval, kPassedOnByInputMethod))},
    };
    for (const auto& [what, event] : probes) {
        EXPECT_TRUE(is_probe_key(event)) << what;
    }
    const std::vector<std::pair<std::string, GdkEventKey>> others = {
        {"a key of the keyboard with the value", key(GDK_KEY_PRESS, 1000, 94, kProbeKeyval, 0)},
        {"such a key taken by the input method",
         key(GDK_KEY_PRESS, 1000, 94, kProbeKeyval, kTakenByInputMethod)},
        {"a sent press that has a key code", sent(key(GDK_KEY_PRESS, 1000, 94, kProbeKeyval, 0))},
        {"a release", sent(key(GDK_KEY_RELEASE, 1000, 0, kProbeKeyval, 0))},
        {"a release of a key of the keyboard with no value",
         key(GDK_KEY_RELEASE, 1000, 94, kProbeReleaseKeyval, 0)},
        {"a sent release of no value that has a key code",
         sent(key(GDK_KEY_RELEASE, 1000, 94, kProbeReleaseKeyval, 0))},
        {"a release of no value posted by the module",
         key(GDK_KEY_RELEASE, 0, 0, kProbeReleaseKeyval, kPassedOnByInputMethod)},
        {"a sent press of no value", sent(key(GDK_KEY_PRESS, 1000, 0, kProbeReleaseKeyval, 0))},
        {"a forwarded release", key(GDK_KEY_RELEASE, 0, 0, kProbeKeyval, kPassedOnByInputMethod)},
        {"a forwarded key of another value",
         key(GDK_KEY_PRESS, 0, 0, GDK_KEY_End, kPassedOnByInputMethod)},
        {"the marker", sent(key(GDK_KEY_PRESS, 1000, 0, kMarkerKeyval, kPassedOnByInputMethod))},
    };
    for (const auto& [what, event] : others) {
        EXPECT_FALSE(is_probe_key(event)) << what;
    }
}

TEST(KeyIdentityTest, SendsEachModuleAProbeItsEnginesLetByAndKnowsItBack) {
    // IBus's Hangul engine ends its syllable at a press it does not compose, and Anthy's keeps
    // one while it composes: IBus gets a release of no value, which its engines let by.
    const ProbeKey release{GDK_KEY_RELEASE, kProbeReleaseKeyval};
    const ProbeKey press{GDK_KEY_PRESS, kProbeKeyval};
    const std::vector<std::pair<std::string, ProbeKey>> modules = {
        {"ibus", release},
        {"fcitx", press},
        {"fcitx5", press},
        {"", press},
    };
    for (const auto& [module, expected] : modules) {
        const ProbeKey probe = probe_key_for(module);
        EXPECT_EQ(probe, expected) << module;
        const GdkEventKey as_sent = sent(key(probe.type, 1000, 0, probe.keyval, 0));
        EXPECT_TRUE(is_probe_key(as_sent)) << module;
        GdkEventKey passed_on = as_sent;
        passed_on.state |= kPassedOnByInputMethod;
        EXPECT_TRUE(is_probe_key(passed_on)) << module;
    }
}

// The page takes the marker for no key of the user's only while it arrives as a key the page
// ignores: the page's tests check that of the DOM key named in the same file.
TEST(KeyIdentityTest, TheMarkerIsTheKeyThePageKnowsItBy) {
    std::ifstream file(VELTRANE_TEST_DATA_DIR "/marker_key.json");
    ASSERT_TRUE(file.is_open());
    const auto marker = nlohmann::json::parse(file);
    const auto name = marker.at("gdkKeyval").get<std::string>();
    EXPECT_EQ(gdk_keyval_from_name(name.c_str()), kMarkerKeyval)
        << "the shell sends " << gdk_keyval_name(kMarkerKeyval) << ", the page expects " << name;
}

} // namespace
} // namespace veltrane
