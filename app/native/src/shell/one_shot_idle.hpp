#pragma once

#include <functional>
#include <glib.h>

namespace veltrane {

// Work that runs once the main loop has done with what it is doing now, ahead of the input and
// drawing waiting there (at G_PRIORITY_HIGH): what GTK is in the middle of (handing a key back,
// the signals an input method's engine sends for one key) is over by then, and nothing the user
// made since has been handed on yet. Asked again while it waits, it still runs once; once it has
// begun to run it may be asked again. It never runs after being cancelled or destroyed.
class OneShotIdle {
public:
    explicit OneShotIdle(std::function<void()> work);
    ~OneShotIdle();
    OneShotIdle(const OneShotIdle&) = delete;
    OneShotIdle& operator=(const OneShotIdle&) = delete;

    void schedule();
    void cancel();
    bool pending() const { return source_ != 0; }

private:
    std::function<void()> work_;
    guint source_ = 0;
};

} // namespace veltrane
