#pragma once

// The application-wide states the start-up creates once and hands to every command, plus the
// handle through which a command reaches them and the desktop.

#include "commands/desktop.hpp"
#include "commands/page_recovery.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace veltrane {

// Where the settings file lives; fixed after start-up. Unset: the per-user configuration folder.
struct SettingsStore {
    std::optional<std::string> path;
};

// The theme of the native windows, shared with the Help window's creation.
class NativeTheme {
public:
    WindowTheme get() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set(WindowTheme value) {
        std::lock_guard guard(lock_);
        value_ = value;
    }

private:
    mutable std::mutex lock_;
    WindowTheme value_ = WindowTheme::FollowSystem;
};

// Whether the page holds unsaved changes; written by set_unsaved only.
struct Unsaved {
    std::atomic<bool> value{true};
};

// A project file handed over before the page was ready for it.
struct PendingOpen {
    std::mutex lock;
    std::optional<std::string> path; // initially the command-line candidate
    bool ready = false;              // the page has asked; cleared when the page dies
};

// The main page's web process died: set then, and read with `PendingOpen::ready`, which the
// reloaded page's boot sets again. UI thread only.
struct MainPageLoss {
    bool lost = false;
    // The file the main page's document comes from, which a lost main page comes back with.
    PageRecovery recovery;
    // The clock the recovery's trial is timed by.
    std::function<PageRecovery::Clock::time_point()> now = PageRecovery::Clock::now;
};

// The built menu bar's changing items. Absent until the menu bar is built.
struct MenuHandles {
    MenuFacility* items = nullptr;
};

struct AppState {
    SettingsStore settings;
    NativeTheme native_theme;
    Unsaved unsaved;
    PendingOpen pending_open;
    MainPageLoss main_page;
    std::optional<MenuHandles> menu_handles;
};

// The application handle every command gets.
struct App {
    Desktop desktop;
    AppState& state;
};

} // namespace veltrane
