// The file the main page's document comes from, told by the page's answered calls, and the file
// a lost page comes back with: once after a loss, and not again when the page dies soon after.

#include "commands/page_recovery.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::milliseconds;
using Time = PageRecovery::Clock::time_point;

enum class Event { Load, Remember, Save, Untitled, Lost };

using Path = std::optional<std::string>;

struct Step {
    Event event;
    Path path; // Lost: the path waiting for the reload
    int at_ms = 0;
    Path document; // afterwards
    Path reload;   // Lost: the path handed to the reload
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const Path none;
const std::string a = "/w/a.ach";
const std::string b = "/w/b.achz";
const std::string late = "/w/late.ach";

Step load(const std::string& path, int at_ms, Path document) {
    return {Event::Load, path, at_ms, std::move(document), none};
}
Step remember(const std::string& path, int at_ms, Path document) {
    return {Event::Remember, path, at_ms, std::move(document), none};
}
Step save(const std::string& path, int at_ms, Path document) {
    return {Event::Save, path, at_ms, std::move(document), none};
}
Step untitled(int at_ms) {
    return {Event::Untitled, none, at_ms, none, none};
}
Step lost(Path waiting, int at_ms, Path document, Path reload) {
    return {Event::Lost, std::move(waiting), at_ms, std::move(document), std::move(reload)};
}

// Every case starts from a document loaded from `a` and kept.
const Step kOpenA[] = {load(a, 0, none), remember(a, 0, a)};

void run(const Case& c) {
    PageRecovery recovery;
    const Time start{};
    std::vector<Step> steps(std::begin(kOpenA), std::end(kOpenA));
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        const Time now = start + milliseconds(step.at_ms);
        std::optional<std::string> reload;
        switch (step.event) {
        case Event::Load:
            recovery.load_answered(*step.path);
            break;
        case Event::Remember:
            recovery.remembered(*step.path, now);
            break;
        case Event::Save:
            recovery.saved(*step.path);
            break;
        case Event::Untitled:
            recovery.untitled();
            break;
        case Event::Lost:
            reload = recovery.lost(step.path, now);
            break;
        }
        const std::string where = std::string(c.name) + ", step " + std::to_string(index);
        EXPECT_EQ(recovery.document(), step.document) << where;
        EXPECT_EQ(reload, step.reload) << where;
    }
}

TEST(PageRecovery, OnlyALoadThePageKeptNamesTheDocument) {
    const Case cases[] = {
        {"a load dropped by the page", {load(b, 10, a), lost(none, 20, a, a)}},
        {"a dropped load, then a save elsewhere and its recent entry",
         {load(b, 10, a), save(late, 20, late), remember(late, 20, late), remember(b, 30, late)}},
        {"a later load overtakes an earlier answer",
         {load(b, 10, a), load(late, 20, a), remember(b, 30, a), remember(late, 40, late)}},
        {"a save names its file at once", {save(b, 10, b)}},
        {"an untitled start forgets the file and the answered load",
         {load(b, 10, a), untitled(20), remember(b, 30, none), lost(none, 40, none, none)}},
        {"a loss forgets an answered load",
         {load(b, 10, a), lost(none, 20, a, a), remember(b, 30, a)}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

TEST(PageRecovery, ALostPageComesBackWithItsFileOnceAndUntitledWhenItDiesAgainSoon) {
    const int shown = 1000; // when the reload shows the reopened file
    const int trial = static_cast<int>(milliseconds(kReopenTrial).count());
    const Case cases[] = {
        {"lost again before the reload asked for the file",
         {lost(none, 0, a, a), lost(a, 500, none, none), lost(none, 600, none, none)}},
        {"lost again while the reload loads it",
         {lost(none, 0, a, a), load(a, 500, a), lost(none, 600, none, none)}},
        {"lost again just after the reload showed it",
         {lost(none, 0, a, a), load(a, 500, a), remember(a, shown, a),
          lost(none, shown + trial - 1, none, none)}},
        {"lost again once the file has stood its trial, and soon after that",
         {lost(none, 0, a, a), load(a, 500, a), remember(a, shown, a),
          lost(none, shown + trial, a, a), lost(a, shown + trial + 100, none, none)}},
        {"the trial counts from the first time the reload showed the file",
         {lost(none, 0, a, a), load(a, 500, a), remember(a, shown, a),
          load(a, shown + trial - 10, a), remember(a, shown + trial - 5, a),
          lost(none, shown + trial, a, a)}},
        {"the reload went on to another file",
         {lost(none, 0, a, a), load(b, 500, a), remember(b, 600, b), lost(none, 700, b, b),
          lost(none, 800, none, none)}},
        {"the reload saved the file elsewhere",
         {lost(none, 0, a, a), save(b, 500, b), lost(none, 600, b, b)}},
        {"the reload started untitled",
         {lost(none, 0, a, a), untitled(500), lost(none, 600, none, none)}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

TEST(PageRecovery, AFileHandedOverWhileNoPageIsThereGoesToTheReloadInstead) {
    const Case cases[] = {
        {"handed over before the first loss's reload",
         {lost(late, 0, a, late), load(late, 100, a), remember(late, 200, late),
          lost(none, 300, late, late)}},
        {"the reload handed over dies before it shows it: the document's file next",
         {lost(late, 0, a, late), lost(none, 100, a, a)}},
        {"handed over while the reopened file is on trial",
         {lost(none, 0, a, a), lost(late, 100, none, late), lost(none, 200, none, none)}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

} // namespace
} // namespace veltrane
