#include "commands/page_recovery.hpp"

#include <utility>

namespace veltrane {

void PageRecovery::load_answered(std::string path) {
    answered_load_ = std::move(path);
}

bool PageRecovery::remembered(std::string_view path) {
    if (answered_load_ != path) {
        return false; // a save's file, already the document's
    }
    document_ = std::move(answered_load_);
    answered_load_.reset();
    if (reopened_ != path) {
        end_trial(); // the page moved on to another file
        return false;
    }
    reopened_kept_ = true;
    return !reopened_drawn_;
}

void PageRecovery::drawn(std::string_view path, Clock::time_point now) {
    if (reopened_kept_ && reopened_ == path && !reopened_drawn_) {
        reopened_drawn_ = now;
    }
}

void PageRecovery::saved(std::string path) {
    answered_load_.reset();
    if (reopened_ != path) {
        end_trial();
    }
    document_ = std::move(path);
}

void PageRecovery::untitled() {
    answered_load_.reset();
    end_trial();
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
        if (!reopened_drawn_ || now - *reopened_drawn_ < kReopenTrial) {
            document_.reset();
        }
    }
    end_trial();
    if (waiting) {
        return waiting;
    }
    reopened_ = document_;
    return document_;
}

void PageRecovery::end_trial() {
    reopened_.reset();
    reopened_kept_ = false;
    reopened_drawn_.reset();
}

} // namespace veltrane
