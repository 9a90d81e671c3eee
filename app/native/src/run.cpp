#include "run.hpp"

#include "commands/dispatcher.hpp"
#include "commands/events.hpp"
#include "commands/menu_model.hpp"
#include "commands/open_with.hpp"
#include "commands/recent.hpp"
#include "commands/window.hpp"
#include "config/app_config.hpp"
#include "shell/gtk_dialogs.hpp"
#include "shell/gtk_shell.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>

namespace veltrane {

namespace {

constexpr size_t kContextStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

struct ContextJob {
    const EmbeddedPages* pages = nullptr;
    std::optional<AppContext> context;
};

void* create_context(void* data) {
    pthread_setname_np(pthread_self(), "create-context");
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context.emplace(build_app_context(*job->pages));
    } catch (...) {
        // Leaves the context empty: the thread ended abnormally.
    }
    return nullptr;
}

// Builds the compiled-in context on a thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread(const EmbeddedPages& pages) {
    ContextJob job{&pages, std::nullopt};
    pthread_attr_t attributes;
    pthread_t thread;
    const bool started = pthread_attr_init(&attributes) == 0 &&
                         pthread_attr_setstacksize(&attributes, kContextStackBytes) == 0 &&
                         pthread_create(&thread, &attributes, create_context, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        fatal("failed to create the thread with an 8 MiB stack that builds the generated context");
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        fatal("the generated context failed during its creation");
    }
    return std::move(*job.context);
}

// Ends the process by the signal that ended the run, as the signal itself would have: the shell
// that started the program sees it interrupted, and a script running it stops, instead of
// taking it for a normal exit.
[[noreturn]] void end_by_signal(int signal) {
    std::fflush(stderr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// Resolves once the page has shown a frame drawn after everything it did before: animation
// frame callbacks run before their frame is laid out and painted, so the second one comes after
// a whole frame. No frame comes while the window is hidden, so neither does the answer.
constexpr std::string_view kAfterNextFrameScript =
    "return new Promise((shown) => requestAnimationFrame(() => requestAnimationFrame(shown)));";

// Tells the main page's recovery once that page has drawn `path`, which it has just rendered and
// put in its recent list. A page that dies first never tells it.
void watch_drawing(App& app, std::string path) {
    (void)app.desktop.windows.call_async_script(
        kMainWindowLabel, std::string(kAfterNextFrameScript),
        [&main_page = app.state.main_page, path = std::move(path)](DesktopStatus shown) {
            if (shown) {
                main_page.recovery.drawn(path, main_page.now());
            }
        });
}

// Tells the main page's recovery what a call of that page says about the file its document comes
// from. A load, a save or an untitled start counts once it has succeeded (these commands all
// answer at once, on the UI thread); remember_recent as soon as it is made, since the page makes
// it only for a file it has rendered or written, whatever the answer. The file a reload came back
// with is then watched until the page has drawn it, from the answer on, which the page renders
// too.
Responder note_main_document(App& app, const DocumentNote& note, Responder respond) {
    PageRecovery& recovery = app.state.main_page.recovery;
    std::function<void()> on_success;
    switch (note.source) {
    case DocumentSource::Unrelated:
        return respond;
    case DocumentSource::Remembered:
        if (!recovery.remembered(note.path)) {
            return respond;
        }
        return [&app, path = note.path, respond = std::move(respond)](CommandResult result) {
            respond(std::move(result));
            watch_drawing(app, path);
        };
    case DocumentSource::Untitled:
        on_success = [&recovery] { recovery.untitled(); };
        break;
    case DocumentSource::Loaded:
        on_success = [&recovery, path = note.path] { recovery.load_answered(path); };
        break;
    case DocumentSource::Saved:
        on_success = [&recovery, path = note.path] { recovery.saved(path); };
        break;
    }
    return
        [on_success = std::move(on_success), respond = std::move(respond)](CommandResult result) {
            if (result) {
                on_success();
            }
            respond(std::move(result));
        };
}

MenuStatus build_menu(App& app, GtkMenuBarFacility& menu) {
    if (auto built = menu.build(menu_bar_table()); !built) {
        return built;
    }
    app.state.menu_handles = MenuHandles{&menu};
    return {};
}

} // namespace

void on_setup(App& app) {
    RecentList recent;
    if (auto path = settings_path(app.state.settings)) {
        if (auto settings = read_settings(*path)) {
            recent = recent_list_from_settings(*settings);
        }
    }
    (void)rebuild_recent_menu(app, recent);
}

bool dispatch_page_command(App& app, std::string_view label, std::string_view command,
                           const nlohmann::json& payload, Responder respond) {
    if (label != kMainWindowLabel) {
        return dispatch_command(app, command, payload, std::move(respond));
    }
    return dispatch_command(app, command, payload, std::move(respond),
                            [&app](const DocumentNote& note, Responder answer) {
                                return note_main_document(app, note, std::move(answer));
                            });
}

bool main_page_gone(App& app) {
    if (!app.state.main_page.lost) {
        return false;
    }
    std::lock_guard guard(app.state.pending_open.lock);
    return !app.state.pending_open.ready;
}

void on_window_event(App& app, std::string_view label, WindowEvent& event) {
    if (event.kind != WindowEventKind::CloseRequested || label != kMainWindowLabel) {
        return;
    }
    if (main_page_gone(app)) {
        app.desktop.exit.exit(0);
        return;
    }
    event.close_prevented = true;
    emit_menu(app, "close-requested");
}

void on_run_event(App& app, RunEvent& event) {
    if (event.kind == RunEventKind::ExitRequested && !event.exit_code && !main_page_gone(app)) {
        event.exit_prevented = true;
        emit_menu(app, "close-requested");
    }
}

void on_menu_item(App& app, std::string_view item_id) {
    if (item_id == kQuitItemId && main_page_gone(app)) {
        app.desktop.exit.exit(0);
        return;
    }
    on_menu_event(app, item_id);
}

std::optional<std::string> on_page_terminated(App& app, std::string_view label) {
    if (label != kMainWindowLabel) {
        return std::nullopt;
    }
    MainPageLoss& main_page = app.state.main_page;
    main_page.lost = true;
    {
        // The reloaded page boots as at launch, with the file the recovery gives it; a file
        // handed over meanwhile waits for it instead.
        std::lock_guard guard(app.state.pending_open.lock);
        PendingOpen& pending = app.state.pending_open;
        pending.ready = false;
        pending.path = main_page.recovery.lost(std::move(pending.path), main_page.now());
    }
    return std::string(kPageLostNotice);
}

void run(int argc, char** argv) {
    // 1. The command line: the last project file named, made absolute.
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::optional<std::string> pending = command_line_pending_path(arguments);

    // 2. Assembly. The objects live for the whole run and are never torn down.
    App* app = nullptr;
    ShellHandlers handlers;
    handlers.second_launch = [&app](const std::vector<std::string>& args, const std::string& cwd) {
        on_second_launch(*app, args, cwd);
    };
    auto* dialogs = new GtkDialogService();
    auto* state = new AppState();
    state->pending_open.path = pending;
    handlers.dispatch = [&app](const std::string& label, const std::string& name,
                               const nlohmann::json& payload, Responder respond) {
        Responder kept = respond;
        if (!dispatch_page_command(*app, label, name, payload, std::move(respond))) {
            kept(unexpected(command_not_found_text(name)));
        }
        return true;
    };
    handlers.window_event = [&app](const std::string& label, WindowEvent& event) {
        on_window_event(*app, label, event);
    };
    handlers.build_menu = [&app](GtkMenuBarFacility& menu) { return build_menu(*app, menu); };
    handlers.menu_event = [&app](const std::string& id) { on_menu_item(*app, id); };
    handlers.page_terminated = [&app](const std::string& label) {
        return on_page_terminated(*app, label);
    };
    handlers.setup = [&app] { on_setup(*app); };
    handlers.run_event = [&app](RunEvent& event) { on_run_event(*app, event); };
    auto* shell = new GtkShell(std::move(handlers));
    app = new App{Desktop{*dialogs, *shell, *shell, *shell}, *state};

    // 3. The compiled-in context, on a thread of its own.
    auto* context = new AppContext(build_context_on_thread(embedded_pages()));

    // 4. The build; a second launch hands its command line to the running instance.
    auto built = shell->build(*context);
    if (!built) {
        fatal("building the application failed: " + built.error());
    }

    // 5. The event loop, for the rest of the run.
    const int code = shell->run(arguments);
    if (const std::optional<int> signal = shell->ending_signal()) {
        end_by_signal(*signal);
    }
    std::fflush(stderr);
    std::exit(code);
}

} // namespace veltrane
