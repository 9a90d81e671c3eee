/*
 * Runs the stored work once from a high-priority idle source, with a nonzero source id standing
 * for a run still to come.
 */
#include "shell/one_shot_idle.hpp"

#include <utility>

namespace veltrane {

OneShotIdle::OneShotIdle(std::function<void()> work) : work_(std::move(work)) {}

OneShotIdle::~OneShotIdle() {
    cancel();
}

void OneShotIdle::schedule() {
    if (pending()) {
        return;
    }
    source_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) -> gboolean {
            auto* idle = static_cast<OneShotIdle*>(data);
            // Cleared before the work runs, so that the work itself may schedule the next run.
            idle->source_ = 0;
            idle->work_();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void OneShotIdle::cancel() {
    if (pending()) {
        g_source_remove(source_);
        source_ = 0;
    }
}

} // namespace veltrane
