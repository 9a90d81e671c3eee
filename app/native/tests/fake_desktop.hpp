/*
 * Menu, window and event requests are written to a record before a refusal is considered, so a
 * test sees attempts that failed as well as those that worked. A refused request returns an error
 * and leaves the fake's state as it was. Dialogs and asynchronous scripts keep their completions
 * until the test answers them, while an ordinary script completes before its call returns. The
 * harness builds the application over these fakes and collects a command's result in a shared
 * answer, filled either during the dispatch or later, when the test settles what the command waits
 * for.
 */
#pragma once

// Stand-ins for the desktop the command bodies talk to, recording what they were asked, and a
// harness that dispatches commands against them with a temporary configuration folder.

#include "commands/app_state.hpp"
#include "commands/dispatcher.hpp"
#include "commands/menu_model.hpp"
#include "file_helpers.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veltrane::testing {

// The menu bar's changing items as flags, initialised from the menu table.
class FakeMenu : public MenuFacility {
public:
    struct Item {
        bool checked = false;
        bool enabled = true;
    };

    FakeMenu() {
        for (const TopMenuSpec& menu : menu_bar_table()) {
            add(menu.items);
        }
    }

    // Goes through `change`, so a refused or unknown id leaves the flag untouched but is still
    // recorded.
    MenuStatus set_checked(std::string_view id, bool checked) override {
        return change(id, "check", [&](Item& item) { item.checked = checked; });
    }
    MenuStatus set_enabled(std::string_view id, bool enabled) override {
        return change(id, "enable", [&](Item& item) { item.enabled = enabled; });
    }
    // Does not pass through `change`: `fail_id` has no effect here, only `fail_recent`, and on
    // failure the previous entries stay.
    MenuStatus replace_open_recent(const std::vector<MenuEntry>& entries) override {
        operations.push_back("recent");
        if (fail_recent) {
            return unexpected(MenuError{"the Open Recent submenu is gone"});
        }
        open_recent = entries;
        return {};
    }

    // Throws std::out_of_range for an id the menu table does not hold.
    const Item& item(std::string_view id) const { return items.at(std::string(id)); }

    std::map<std::string, Item> items;
    std::vector<MenuEntry> open_recent{
        {std::string(menu_id::kNoRecent), std::string(kNoRecentLabel), false}};
    std::vector<std::string> operations; // "check <id>", "enable <id>", "recent"
    std::optional<std::string> fail_id;  // this item refuses every change
    bool fail_recent = false;

private:
    // Walks submenus recursively. An item without an id gets no entry, but its children are still
    // visited; a repeated id keeps the flags met last.
    void add(const std::vector<MenuItemDefinition>& definitions) {
        for (const MenuItemDefinition& definition : definitions) {
            if (!definition.id.empty()) {
                items[std::string(definition.id)] = Item{definition.checked, definition.enabled};
            }
            add(definition.children);
        }
    }

    template <class Change> MenuStatus change(std::string_view id, const char* what, Change apply) {
        operations.push_back(std::string(what) + " " + std::string(id));
        // Checked before the lookup, so `fail_id` wins even for an id that is not in `items`.
        if (fail_id && *fail_id == id) {
            return unexpected(MenuError{"menu item " + std::string(id) + " is gone"});
        }
        auto found = items.find(std::string(id));
        if (found == items.end()) {
            return unexpected(MenuError{"no menu item " + std::string(id)});
        }
        apply(found->second);
        return {};
    }
};

// Keeps each dialog's request and completion until the test answers it.
class FakeDialogs : public DialogService {
public:
    void show_open_dialog(OpenDialogRequest request, PathCompletion done) override {
        open_requests.push_back(std::move(request));
        // Open and save dialogs share this queue, so `choose` answers them in the order they were
        // shown, whichever kind they are.
        path_completions.push_back(std::move(done));
    }
    void show_save_dialog(SaveDialogRequest request, PathCompletion done) override {
        save_requests.push_back(std::move(request));
        path_completions.push_back(std::move(done));
    }
    void show_message_dialog(MessageDialogRequest request, ChoiceCompletion done) override {
        message_requests.push_back(std::move(request));
        choice_completions.push_back(std::move(done));
    }

    // Closes the oldest open file dialog with `chosen` (none: cancelled).
    void choose(std::optional<std::string> chosen) {
        // Needs a waiting file dialog, since front() on an empty vector is undefined. The
        // completion is taken out of the queue before it runs, because it may show another dialog
        // and so change the vector.
        PathCompletion done = std::move(path_completions.front());
        path_completions.erase(path_completions.begin());
        done(std::move(chosen));
    }
    // Answers the oldest message dialog, under the same conditions as `choose`; file dialogs wait
    // in a separate queue.
    void press(bool affirmative) {
        ChoiceCompletion done = std::move(choice_completions.front());
        choice_completions.erase(choice_completions.begin());
        done(affirmative);
    }
    std::size_t open_dialogs() const { return path_completions.size() + choice_completions.size(); }

    // Requests stay listed after their dialog is answered; only the completions are removed.
    std::vector<OpenDialogRequest> open_requests;
    std::vector<SaveDialogRequest> save_requests;
    std::vector<MessageDialogRequest> message_requests;

private:
    std::vector<PathCompletion> path_completions;
    std::vector<ChoiceCompletion> choice_completions;
};

// Windows by label, changed only by requests that are neither refused nor aimed at a missing
// label.
class FakeWindows : public Windows {
public:
    struct Window {
        bool minimised = false;
        bool visible = true;
        bool focused = false;
        WindowTheme theme = WindowTheme::FollowSystem;
    };

    bool exists(std::string_view label) const override {
        return windows.contains(std::string(label));
    }
    // Labels come in the map's sorted order, not in the order the windows were created.
    std::vector<std::string> labels() const override {
        std::vector<std::string> all;
        for (const auto& [label, window] : windows) {
            all.push_back(label);
        }
        return all;
    }
    DesktopStatus unminimise(std::string_view label) override {
        return request("unminimise", label, [](Window& w) { w.minimised = false; });
    }
    DesktopStatus show(std::string_view label) override {
        return request("show", label, [](Window& w) { w.visible = true; });
    }
    // Sets only this window's flag; other windows keep theirs, so several can be marked focused.
    DesktopStatus focus(std::string_view label) override {
        return request("focus", label, [](Window& w) { w.focused = true; });
    }
    DesktopStatus set_theme(std::string_view label, WindowTheme theme) override {
        return request("theme", label, [theme](Window& w) { w.theme = theme; });
    }
    // `created` gets a definition only when the request is accepted, while `log` also shows
    // refused ones. An existing window with the same label is replaced.
    DesktopStatus create_window(const WindowDefinition& definition) override {
        log.push_back("create " + definition.label);
        if (refuse.contains("create")) {
            return unexpected(std::string("the event loop has ended"));
        }
        created.push_back(definition);
        // In field order: not minimised, visible, focused.
        windows[definition.label] = Window{false, true, true, definition.theme};
        return {};
    }
    DesktopStatus evaluate_script(std::string_view label, std::string script,
                                  ScriptCompletion done) override {
        // The script text is logged too, so a test can look for what was sent. The label is not
        // looked up among `windows`.
        log.push_back("script " + std::string(label) + " " + script);
        if (refuse.contains("script")) {
            return unexpected(std::string("the web view is gone"));
        }
        // An empty completion is allowed. A given one runs before this call returns, and not at
        // all when the request is refused.
        if (done) {
            done({});
        }
        return {};
    }
    // Held until the test settles it (`settle_async_scripts`), as a page takes its time.
    DesktopStatus call_async_script(std::string_view label, std::string body,
                                    ScriptCompletion done) override {
        // The body is left out of the log and kept in `async_scripts` instead.
        log.push_back("async script " + std::string(label));
        if (refuse.contains("async script")) {
            return unexpected(std::string("the web view is gone"));
        }
        async_scripts.push_back({std::string(label), std::move(body), std::move(done)});
        return {};
    }
    // Settles every script still held with `outcome`, oldest first.
    void settle_async_scripts(const DesktopStatus& outcome) {
        // The list is emptied before the completions run, so a script started by one of them joins
        // a fresh list and waits for the next settling.
        std::vector<AsyncScript> held = std::move(async_scripts);
        async_scripts.clear();
        for (AsyncScript& script : held) {
            if (script.done) {
                script.done(outcome);
            }
        }
    }

    struct AsyncScript {
        std::string label;
        std::string body;
        ScriptCompletion done;
    };

    std::map<std::string, Window> windows;
    std::vector<std::string> log; // "<request> <label>" in call order
    // Must match the names used in the calls exactly; the others are "focus", "theme", "script"
    // and "async script".
    std::set<std::string> refuse; // requests refused: "unminimise", "show", "create", ...
    std::vector<WindowDefinition> created;
    std::vector<AsyncScript> async_scripts; // not settled yet

private:
    // Logs first, then checks the refusal, then looks up the window, so a refused name gives the
    // refusal message even when the label is unknown.
    template <class Apply>
    DesktopStatus request(const char* what, std::string_view label, Apply apply) {
        log.push_back(std::string(what) + " " + std::string(label));
        if (refuse.contains(what)) {
            return unexpected(std::string("window request refused: ") + what);
        }
        auto found = windows.find(std::string(label));
        if (found == windows.end()) {
            return unexpected("no window " + std::string(label));
        }
        apply(found->second);
        return {};
    }
};

class FakeEvents : public EventEmitter {
public:
    DesktopStatus emit(std::string_view event, const nlohmann::json& payload) override {
        // The payload is stored as text, and also when `fail` makes the call report an error.
        sent.emplace_back(std::string(event), payload.dump());
        if (fail) {
            return unexpected(std::string("no page listens"));
        }
        return {};
    }
    std::vector<std::pair<std::string, std::string>> sent; // event name, compact payload
    bool fail = false;
};

class FakeExit : public ExitRequester {
public:
    // Only notes the code, so the test process keeps running.
    void exit(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

using test_files::TempFolder;

// What a command answered, if it has answered yet.
struct Answer {
    std::optional<CommandResult> result;
    // Counts the completions received, so a test can notice a command that answers twice; `result`
    // then holds the later answer.
    int count = 0;

    bool answered() const { return result.has_value(); }
    bool ok() const { return result && result->has_value(); }
    // The success as compact JSON text.
    std::string json() const { return ok() ? (*result)->dump() : "<error: " + error() + ">"; }
    std::string error() const {
        return result && !result->has_value() ? result->error() : std::string("<no error>");
    }
};

// One application with fake desktop and its settings file in a temporary configuration folder.
struct Harness {
    Harness() : app{Desktop{dialogs, windows, events, exit}, state} {
        state.settings.path = settings_file();
        state.menu_handles = MenuHandles{&menu};
        // A default window: visible, neither minimised nor focused.
        windows.windows["main"] = {};
    }

    // Only builds the path; neither the folder nor the file is created here.
    std::string settings_file() const {
        return (config.path() / "org.veltrane.Veltrane" / "settings.json").string();
    }

    // Dispatches and keeps the answer; `handled` tells whether the name was a command.
    std::shared_ptr<Answer> call(std::string_view command, const nlohmann::json& payload,
                                 bool* handled = nullptr) {
        // Shared with the completion, which may run after this function has returned, for example
        // once a dialog is answered.
        auto answer = std::make_shared<Answer>();
        bool was_handled = dispatch_command(app, command, payload, [answer](CommandResult result) {
            ++answer->count;
            answer->result = std::move(result);
        });
        if (handled != nullptr) {
            *handled = was_handled;
        }
        return answer;
    }
    // Malformed JSON text throws from the parser before anything is dispatched.
    std::shared_ptr<Answer> call(std::string_view command, const char* payload_json) {
        return call(command, nlohmann::json::parse(payload_json));
    }

    // Members are built in this order and destroyed in reverse: `app` comes last because it is
    // made from the fakes and `state`, and the folder goes away only after the rest.
    TempFolder config;
    FakeMenu menu;
    FakeDialogs dialogs;
    FakeWindows windows;
    FakeEvents events;
    FakeExit exit;
    AppState state;
    App app;
};

} // namespace veltrane::testing
