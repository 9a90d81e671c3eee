// What must come back from a busy page before the next input of each kind: a key marker behind
// the keys, and round trips enough for every pointer event WebKit may still hold.

#include "shell/input_waits.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using Kind = InputWaits::Kind;
using Wait = InputWaits::Wait;

// One step of what passed between the shell and the page.
enum class Step { Key, Button, Motion, MarkerBack, RoundTripBack };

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
        case Step::Motion:
            waits.handed(Kind::Motion);
            break;
        case Step::MarkerBack:
            waits.marker_back();
            break;
        case Step::RoundTripBack:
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(after(c.steps).before(c.next), c.wait) << c.what;
    }
}

TEST(InputWaits, AMarkerBackIsARoundTripToo) {
    // Keys typed after a click were handed once its round trips came back; a marker behind them
    // then shows the keys handled and pays for one round trip of a later click.
    InputWaits waits = after({Step::Button, Step::Button, Step::RoundTripBack, Step::RoundTripBack,
                              Step::RoundTripBack, Step::Key, Step::Button});
    EXPECT_EQ(waits.before(Kind::Key), (Wait{false, 2}));
    EXPECT_EQ(waits.before(Kind::Button), (Wait{true, 0}));
    waits.marker_back();
    EXPECT_EQ(waits.before(Kind::Key), (Wait{false, 1}));
    EXPECT_TRUE(waits.before(Kind::Button).none());
}

TEST(InputWaits, ANewPageOwesNothing) {
    InputWaits waits = after({Step::Key, Step::Button, Step::Button, Step::Motion});
    waits.clear();
    for (Kind kind : {Kind::Key, Kind::Button, Kind::Motion, Kind::Action}) {
        EXPECT_TRUE(waits.before(kind).none());
    }
}

} // namespace
} // namespace veltrane
