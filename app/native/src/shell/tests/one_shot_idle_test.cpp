// Work put off until the main loop has done with what it is doing: it runs once however often it
// is asked for while it waits, ahead of the input waiting in the loop, and never once cancelled
// or destroyed.

#include "shell/one_shot_idle.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using Log = std::vector<std::string>;

void run_loop_dry() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Work at the priority the display's events are handed out at, logged as "input".
void queue_input(Log& log) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            static_cast<Log*>(data)->push_back("input");
            return G_SOURCE_REMOVE;
        },
        &log, nullptr);
}

enum class Step { Input, Schedule, Cancel, Destroy };

struct Case {
    std::string what;
    std::vector<Step> steps;
    Log ran;
};

TEST(OneShotIdleTest, RunsOnceAheadOfWaitingInputUnlessCancelled) {
    const std::vector<Case> cases = {
        {"asked for behind waiting input", {Step::Input, Step::Schedule}, {"idle", "input"}},
        {"asked for again while it waits", {Step::Schedule, Step::Schedule}, {"idle"}},
        {"cancelled", {Step::Schedule, Step::Cancel}, {}},
        {"asked for again once cancelled",
         {Step::Schedule, Step::Cancel, Step::Schedule},
         {"idle"}},
        {"cancelled with nothing waiting", {Step::Cancel, Step::Input}, {"input"}},
        {"destroyed while it waits", {Step::Schedule, Step::Destroy, Step::Input}, {"input"}},
    };
    for (const Case& c : cases) {
        Log log;
        std::optional<OneShotIdle> idle(std::in_place, [&log] { log.push_back("idle"); });
        for (Step step : c.steps) {
            switch (step) {
            case Step::Input:
                queue_input(log);
                break;
            case Step::Schedule:
                idle->schedule();
                break;
            case Step::Cancel:
                idle->cancel();
                break;
            case Step::Destroy:
                idle.reset();
                break;
            }
        }
        EXPECT_EQ(idle.has_value() && idle->pending(), c.ran.size() > 0 && c.ran[0] == "idle")
            << c.what;
        run_loop_dry();
        EXPECT_EQ(log, c.ran) << c.what;
        EXPECT_FALSE(idle.has_value() && idle->pending()) << c.what;
    }
}

// The marker may come back again while the work for its last return runs.
TEST(OneShotIdleTest, MayBeAskedForAgainByItsOwnWork) {
    int runs = 0;
    bool pending_while_running = true;
    std::optional<OneShotIdle> idle;
    idle.emplace([&] {
        pending_while_running = idle->pending();
        if (++runs == 1) {
            idle->schedule();
        }
    });
    idle->schedule();
    run_loop_dry();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(pending_while_running);
}

} // namespace
} // namespace veltrane
