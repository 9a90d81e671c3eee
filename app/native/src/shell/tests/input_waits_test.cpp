// What must come back from a busy page before the next input of each kind: a key marker behind
// the keys, round trips enough for every pointer event WebKit may still hold, and one behind
// text an input method handed apart from the keys; and whether the input may go now.

#include "shell/input_waits.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using Kind = InputWaits::Kind;
using Wait = InputWaits::Owed;
using Next = InputWaits::Next;

// One step of what passed between the shell and the page.
enum class Step { Key, Button, MultiPress, Wheel, Motion, Text, MarkerBack, RoundTripBack };

InputWaits after(const std::vector<Step>& steps) {
    InputWaits waits;
    for (Step step : steps) {
        switch (step) {
        case Step::Key:
            waits.handed(Kind::Key);
            break;
        case Step::Button:
            waits.handed(Kind::Button);
            break;
        case Step::MultiPress:
            waits.handed(Kind::MultiPress);
            break;
        case Step::Wheel:
            waits.handed(Kind::Wheel);
            break;
        case Step::Motion:
            waits.handed(Kind::Motion);
            break;
        case Step::Text:
            waits.text_handed();
            break;
        case Step::MarkerBack:
            waits.marker_sent();
            waits.marker_back();
            break;
        case Step::RoundTripBack:
            waits.round_trip_sent();
            waits.round_trip_back();
            break;
        }
    }
    return waits;
}

struct Case {
    std::string what;
    std::vector<Step> steps;
    Kind next;
    Wait wait;
};

TEST(InputWaits, WhatMustComeBackBeforeTheNextInput) {
    using enum Step;
    const std::vector<Case> cases = {
        {"nothing handed: a key goes at once", {}, Kind::Key, {}},
        {"nothing handed: a press goes at once", {}, Kind::Button, {}},
        {"keys follow keys at once", {Key, Key}, Kind::Key, {}},
        {"a press after keys waits for a marker behind them",
         {Key, Key, Key},
         Kind::Button,
         {true, 0}},
        {"a press after keys whose marker came back goes at once",
         {Key, MarkerBack},
         Kind::Button,
         {}},
        {"a release follows its press at once", {Button}, Kind::Button, {}},
        {"a key after a press: the press handled, then the key", {Button}, Kind::Key, {false, 2}},
        {"a key after a click: WebKit may still hold the release",
         {Button, Button},
         Kind::Key,
         {false, 3}},
        {"a key after a click and a move away",
         {Button, Button, Motion, Motion, Motion},
         Kind::Key,
         {false, 4}},
        {"a key after a drag: press, moves, release",
         {Button, Motion, Motion, Button},
         Kind::Key,
         {false, 4}},
        {"each round trip back lets WebKit send one more",
         {Button, Button, RoundTripBack},
         Kind::Key,
         {false, 2}},
        {"every round trip back: the click is handled",
         {Button, Button, RoundTripBack, RoundTripBack, RoundTripBack},
         Kind::Key,
         {}},
        {"a double press after a click: the click handled, and what it put off",
         {Button, Button},
         Kind::MultiPress,
         {false, 3}},
        {"a double press after a click and a move on the word",
         {Button, Button, Motion},
         Kind::MultiPress,
         {false, 4}},
        {"a double press after keys and a click: the marker, then the rest",
         {Button, Button, RoundTripBack, RoundTripBack, RoundTripBack, Key, Button, Button},
         Kind::MultiPress,
         {true, 2}},
        {"a double press with nothing on its way goes at once",
         {Key, MarkerBack},
         Kind::MultiPress,
         {}},
        {"a release follows its double press at once",
         {Button, Button, MultiPress},
         Kind::Button,
         {}},
        {"a key after a double-click waits for all of it",
         {Button, Button, MultiPress, Button},
         Kind::Key,
         {false, 5}},
        {"moves alone never hold a key back", {Motion, Motion}, Kind::Key, {}},
        {"a move never waits for keys", {Key, Key}, Kind::Motion, {}},
        {"a move during a click never waits", {Button}, Kind::Motion, {}},
        {"moves before a click count in what a key after it waits for",
         {Motion, Key, MarkerBack, Button},
         Kind::Key,
         {false, 2}},
        {"an action after keys waits for their marker", {Key}, Kind::Action, {true, 0}},
        {"an action after a click waits for its round trips",
         {Button, Button},
         Kind::Action,
         {false, 3}},
        {"an action after keys and a move waits for the marker alone",
         {Key, Motion},
         Kind::Action,
         {true, 0}},
        {"an action with nothing on its way goes at once", {Key, MarkerBack}, Kind::Action, {}},
        {"a wheel turn after keys waits for their marker", {Key}, Kind::Wheel, {true, 0}},
        {"a wheel turn after a click waits for its round trips",
         {Button, Button},
         Kind::Wheel,
         {false, 3}},
        {"a wheel turn after a click and keys: the marker, then the rest",
         {Button, Button, RoundTripBack, RoundTripBack, RoundTripBack, Button, Key},
         Kind::Wheel,
         {true, 1}},
        {"wheel turns follow each other at once", {Wheel, Wheel}, Kind::Wheel, {}},
        {"a click after a wheel turn waits for it", {Wheel}, Kind::Button, {false, 2}},
        {"a key after a wheel turn waits for it", {Wheel, Wheel}, Kind::Key, {false, 3}},
        {"a move after a wheel turn never waits", {Wheel}, Kind::Motion, {}},
        {"a press after text ended at it waits for a round trip behind the text",
         {Text},
         Kind::Button,
         {false, 1}},
        {"a key waits for that text", {Text}, Kind::Key, {false, 1}},
        {"an action waits for that text", {Text}, Kind::Action, {false, 1}},
        {"a wheel turn waits for that text", {Text}, Kind::Wheel, {false, 1}},
        {"a move never waits for text", {Text}, Kind::Motion, {}},
        {"text is handled once a round trip behind it came back",
         {Text, RoundTripBack},
         Kind::Button,
         {}},
        {"a marker owed after text stands for the round trip",
         {Text, Key},
         Kind::Button,
         {true, 0}},
        {"a marker back behind text shows it handled", {Text, Key, MarkerBack}, Kind::Button, {}},
        {"the round trips a click owes cover text handed after it",
         {Button, Button, Text},
         Kind::Key,
         {false, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(after(c.steps).owed_before(c.next), c.wait) << c.what;
    }
}

TEST(InputWaits, AMarkerBackIsARoundTripToo) {
    // Keys typed after a click were handed once its round trips came back; a marker behind them
    // then shows the keys handled and pays for one round trip of a later click.
    InputWaits waits = after({Step::Button, Step::Button, Step::RoundTripBack, Step::RoundTripBack,
                              Step::RoundTripBack, Step::Key, Step::Button});
    EXPECT_EQ(waits.owed_before(Kind::Key), (Wait{false, 2}));
    EXPECT_EQ(waits.owed_before(Kind::Button), (Wait{true, 0}));
    waits.marker_sent();
    waits.marker_back();
    EXPECT_EQ(waits.owed_before(Kind::Key), (Wait{false, 1}));
    EXPECT_TRUE(waits.owed_before(Kind::Button).none());
}

TEST(InputWaits, OnlyARoundTripSentAfterTextShowsItHandled) {
    // A round trip or marker already out when the text was handed may come back before it.
    struct Case {
        Step handed;
        void (InputWaits::*sent)();
    };
    for (const Case& c : {Case{Step::Button, &InputWaits::round_trip_sent},
                          Case{Step::Key, &InputWaits::marker_sent}}) {
        InputWaits waits = after({c.handed});
        (waits.*c.sent)();
        waits.text_handed();
        waits.marker_back();
        waits.round_trip_back();
        EXPECT_EQ(waits.owed_before(Kind::Button), (Wait{false, 1}));
        EXPECT_EQ(waits.next(Kind::Button), Next::SendRoundTrip);
        waits.round_trip_sent();
        EXPECT_EQ(waits.next(Kind::Button), Next::Wait);
        waits.round_trip_back();
        EXPECT_EQ(waits.next(Kind::Button), Next::Pass);
    }
    // A page that is gone takes no text and owes nothing for it.
    InputWaits lost = after({});
    lost.text_handed();
    lost.page_lost();
    lost.text_handed();
    lost.page_started();
    EXPECT_EQ(lost.next(Kind::Button), Next::Pass);
}

TEST(InputWaits, ANewPageOwesNothing) {
    InputWaits waits = after({Step::Key, Step::Button, Step::Button, Step::Motion});
    waits.page_lost();
    waits.page_started();
    for (Kind kind : {Kind::Key, Kind::Button, Kind::Wheel, Kind::Motion, Kind::Action}) {
        EXPECT_TRUE(waits.owed_before(kind).none());
        EXPECT_EQ(waits.next(kind), Next::Pass);
    }
}

TEST(InputWaits, WhetherAnInputMayGoNow) {
    InputWaits waits = after({Step::Key});
    EXPECT_EQ(waits.next(Kind::Key), Next::Pass);
    EXPECT_EQ(waits.next(Kind::Button), Next::SendMarker);
    // A marker would overtake keys an input method still holds; keys follow keys regardless.
    EXPECT_EQ(waits.next(Kind::Button, true), Next::WaitForInputMethod);
    EXPECT_EQ(waits.next(Kind::Action, true), Next::WaitForInputMethod);
    EXPECT_EQ(waits.next(Kind::Key, true), Next::Pass);
    waits.marker_sent();
    // Nothing goes past a marker on its way, not even a key: it would pass the click held.
    for (Kind kind : {Kind::Key, Kind::Button, Kind::Wheel, Kind::Action}) {
        EXPECT_EQ(waits.next(kind), Next::Wait);
    }
    waits.round_trip_back(); // none was sent: a stray answer changes nothing
    EXPECT_EQ(waits.next(Kind::Button), Next::Wait);
    waits.marker_back();
    EXPECT_EQ(waits.next(Kind::Button), Next::Pass);
    waits.handed(Kind::Button);
    waits.handed(Kind::Button);
    EXPECT_EQ(waits.next(Kind::Key), Next::SendRoundTrip);
    waits.round_trip_sent();
    EXPECT_EQ(waits.next(Kind::Key), Next::Wait);
    waits.marker_back(); // none was sent
    EXPECT_EQ(waits.next(Kind::Key), Next::Wait);
}

// Under an input method that hands the page the text of a key apart from the keys (IBus), a key
// waits for the keys before it as a click does, and the page lost or started again keeps that.
TEST(InputWaits, AKeyWaitsForTheKeysBeforeWhereTextComesApartFromThem) {
    InputWaits waits;
    waits.set_text_apart_from_keys(true);
    EXPECT_EQ(waits.next(Kind::Key), Next::Pass);
    waits.handed(Kind::Key);
    EXPECT_EQ(waits.owed_before(Kind::Key), (Wait{true, 0}));
    EXPECT_EQ(waits.next(Kind::Key), Next::SendMarker);
    EXPECT_EQ(waits.next(Kind::Key, true), Next::WaitForInputMethod);
    waits.marker_sent();
    waits.marker_back();
    EXPECT_EQ(waits.next(Kind::Key), Next::Pass);
    waits.page_lost();
    waits.page_started();
    waits.handed(Kind::Key);
    EXPECT_EQ(waits.next(Kind::Key), Next::SendMarker);
    waits.forget();
    waits.handed(Kind::Key);
    EXPECT_EQ(waits.next(Kind::Key), Next::SendMarker);
    waits.set_text_apart_from_keys(false);
    EXPECT_EQ(waits.next(Kind::Key), Next::Pass);
}

// A wait whose answer cannot come ends with it: nothing on its way is waited for, and input
// made while the page is gone reaches no page and holds nothing up.
TEST(InputWaits, NoWaitOutlivesThePageOrItsView) {
    struct Case {
        std::string what;
        void (*end)(InputWaits&);
        bool present_after;
    };
    const std::vector<Case> cases = {
        {"the page lost", [](InputWaits& waits) { waits.page_lost(); }, false},
        {"the view no longer shown", [](InputWaits& waits) { waits.forget(); }, true},
    };
    for (const Case& c : cases) {
        for (bool marker_out : {true, false}) {
            InputWaits waits = after({Step::Key, Step::Button, Step::Wheel});
            marker_out ? waits.marker_sent() : waits.round_trip_sent();
            c.end(waits);
            EXPECT_EQ(waits.page_present(), c.present_after) << c.what;
            for (Kind kind : {Kind::Key, Kind::Button, Kind::Wheel, Kind::Motion, Kind::Action}) {
                EXPECT_EQ(waits.next(kind), Next::Pass) << c.what;
            }
            // Input handed meanwhile: a lost page owes nothing for it.
            waits.handed(Kind::Key);
            EXPECT_EQ(waits.next(Kind::Button), c.present_after ? Next::SendMarker : Next::Pass)
                << c.what;
        }
    }
    InputWaits restarted = after({});
    restarted.page_lost();
    restarted.page_started();
    restarted.handed(Kind::Key);
    EXPECT_EQ(restarted.next(Kind::Button), Next::SendMarker) << "a restarted page is waited for";
}

} // namespace
} // namespace veltrane
