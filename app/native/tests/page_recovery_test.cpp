// The file the main page's document comes from, told by the page's answered calls, and the file
// a lost page comes back with: once after a loss, and not again when the page dies soon after.

#include "commands/page_recovery.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace veltrane {
namespace {

using std::chrono::milliseconds;
using Time = PageRecovery::Clock::time_point;

enum class Event { Load, Remember, Drawn, Save, Untitled, Lost };

using Path = std::optional<std::string>;

// Remember: whether the recovery then waits for the page to draw the file.
enum class Awaits { Nothing, Drawing };

struct Step {
    Event event;
    Path path; // Lost: the path waiting for the reload
    int at_ms = 0;
    Path document; // afterwards
    Path reload;   // Lost: the path handed to the reload
    Awaits awaits = Awaits::Nothing;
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
Step remember(const std::string& path, int at_ms, Path document, Awaits awaits = Awaits::Nothing) {
    return {Event::Remember, path, at_ms, std::move(document), none, awaits};
}
Step drawn(const std::string& path, int at_ms, Path document) {
    return {Event::Drawn, path, at_ms, std::move(document), none};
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

// Every case starts from a document loaded from `a`, kept and drawn.
const Step kOpenA[] = {load(a, 0, none), remember(a, 0, a), drawn(a, 0, a)};

void run(const Case& c) {
    PageRecovery recovery;
    const Time start{};
    std::vector<Step> steps(std::begin(kOpenA), std::end(kOpenA));
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        const Time now = start + milliseconds(step.at_ms);
        const std::string where = std::string(c.name) + ", step " + std::to_string(index);
        std::optional<std::string> reload;
        switch (step.event) {
        case Event::Load:
            recovery.load_answered(*step.path);
            break;
        case Event::Remember:
            EXPECT_EQ(recovery.remembered(*step.path), step.awaits == Awaits::Drawing) << where;
            break;
        case Event::Drawn:
            recovery.drawn(*step.path, now);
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
        {"a file kept without a loss before is not watched",
         {load(b, 10, a), remember(b, 20, b), drawn(b, 30, b), lost(none, 40, b, b)}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

TEST(PageRecovery, ALostPageComesBackWithItsFileOnceAndUntitledUnlessItDrewItTenSecondsBefore) {
    const int trial = static_cast<int>(milliseconds(kReopenTrial).count());
    const int kept = 500;   // when the reload put the reopened file in its recent list
    const int shown = 1000; // when the reload drew it
    // The reload loads the reopened file and keeps it, and the recovery waits for its drawing.
    const std::vector<Step> reopened = {lost(none, 0, a, a), load(a, 400, a),
                                        remember(a, kept, a, Awaits::Drawing)};
    const auto after = [&](std::vector<Step> steps) {
        steps.insert(steps.begin(), reopened.begin(), reopened.end());
        return steps;
    };
    const Case cases[] = {
        {"lost again before the reload asked for the file",
         {lost(none, 0, a, a), lost(a, 500, none, none), lost(none, 600, none, none)}},
        {"lost again while the reload loads it",
         {lost(none, 0, a, a), load(a, 500, a), lost(none, 600, none, none)}},
        {"lost before it was drawn, however long after it was kept",
         after({lost(none, kept + 6 * trial, none, none)})},
        {"drawn, then lost within 10 s",
         after({drawn(a, shown, a), lost(none, shown + trial - 1, none, none)})},
        {"drawn long after it was kept, then lost within 10 s of the drawing",
         after({drawn(a, kept + 3 * trial, a), lost(none, kept + 4 * trial - 1, none, none)})},
        {"drawn and lost after 10 s: reopened, then untitled when lost again at once",
         after({drawn(a, shown, a), lost(none, shown + trial, a, a),
                lost(a, shown + trial + 100, none, none)})},
        {"reopened twice, each time drawn and kept on screen for 10 s",
         after({drawn(a, shown, a), lost(none, shown + trial, a, a), load(a, 2 * trial, a),
                remember(a, 2 * trial, a, Awaits::Drawing), drawn(a, 3 * trial, a),
                lost(none, 4 * trial, a, a)})},
        {"the trial counts from the first frame drawn with the file",
         after({drawn(a, shown, a), load(a, shown + 10, a), remember(a, shown + 20, a),
                drawn(a, shown + trial - 5, a), lost(none, shown + trial, a, a)})},
        {"kept twice before it was drawn: the first drawing counts",
         after({load(a, 600, a), remember(a, 700, a, Awaits::Drawing), drawn(a, shown, a),
                drawn(a, shown + 500, a), lost(none, shown + trial, a, a)})},
        {"a drawing reported before the reload kept the file starts nothing",
         {lost(none, 0, a, a), drawn(a, 100, a), load(a, 200, a),
          lost(none, 200 + trial, none, none)}},
        {"saved the same file during the trial: the trial goes on",
         after({drawn(a, shown, a), save(a, shown + 100, a), remember(a, shown + 100, a),
                lost(none, shown + trial - 1, none, none)})},
        {"saved the same file during the trial: the trial still ends at its time",
         after({drawn(a, shown, a), save(a, shown + 100, a), lost(none, shown + trial, a, a)})},
        {"saved the same file before it was drawn: no trial yet",
         after({save(a, 600, a), remember(a, 600, a), lost(none, 600 + 3 * trial, none, none)})},
        {"saved the same file before it was drawn: the drawing starts the trial",
         after({save(a, 600, a), drawn(a, 5 * trial, a), lost(none, 6 * trial - 1, none, none)})},
        {"saved the same file before it was drawn, then drawn for 10 s",
         after({save(a, 600, a), drawn(a, shown, a), lost(none, shown + trial, a, a)})},
        {"saved another file: the trial ends",
         after({drawn(a, shown, a), save(b, shown + 100, b), lost(none, shown + 200, b, b)})},
        {"saved another file before the reopened one was drawn",
         after({save(b, 600, b), drawn(a, shown, b), lost(none, shown + 100, b, b),
                lost(none, shown + 200, none, none)})},
        {"the reload saved the file elsewhere before it kept it",
         {lost(none, 0, a, a), save(b, 500, b), lost(none, 600, b, b)}},
        {"the reload went on to another file",
         after({load(b, 600, a), remember(b, 700, b), drawn(a, shown, b),
                lost(none, shown + 100, b, b), lost(none, shown + 200, none, none)})},
        {"the reload started untitled",
         after({untitled(600), drawn(a, shown, none), lost(none, shown + trial, none, none)})},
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
