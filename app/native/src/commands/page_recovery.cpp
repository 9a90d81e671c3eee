#include "commands/page_recovery.hpp"

#include <utility>

namespace veltrane {

void PageRecovery::load_answered(std::string path) {
    answered_load_ = std::move(path);
}

void PageRecovery::remembered(std::string_view path, Clock::time_point now) {
    if (answered_load_ != path) {
        return; // a save's file, already the document's
    }
    document_ = std::move(answered_load_);
    answered_load_.reset();
    if (reopened_ != path) {
        reopened_.reset(); // the page moved on to another file
    } else if (!reopened_shown_) {
        reopened_shown_ = now;
    }
}

void PageRecovery::saved(std::string path) {
    answered_load_.reset();
    if (reopened_ != path) {
        reopened_.reset();
    }
    document_ = std::move(path);
}

void PageRecovery::untitled() {
    answered_load_.reset();
    reopened_.reset();
    document_.reset();
}

std::optional<std::string> PageRecovery::lost(std::optional<std::string> waiting,
                                              Clock::time_point now) {
    answered_load_.reset();
    if (reopened_) {
        if (waiting == reopened_) {
            waiting.reset(); // the reload died before it asked for it
        }
        // Any other document of the page has ended the trial before.
        if (!reopened_shown_ || now - *reopened_shown_ < kReopenTrial) {
            document_.reset();
        }
    }
    reopened_.reset();
    reopened_shown_.reset();
    if (waiting) {
        return waiting;
    }
    reopened_ = document_;
    return document_;
}

} // namespace veltrane
