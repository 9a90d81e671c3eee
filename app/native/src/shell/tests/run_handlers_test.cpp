// The start-up's handlers on the UI thread: the refused close of the main window, the refused
// exit without a code, the run's end while a dead main page is being reloaded, the file that
// reloaded page opens again, and the Open Recent list filled from the settings file.

#include "commands/open_with.hpp"
#include "fake_desktop.hpp"
#include "run.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace veltrane {
namespace {

using testing::Harness;

const std::pair<std::string, std::string> kCloseRequested{"menu", R"({"id":"close-requested"})"};

TEST(WindowEvents, OnlyTheMainWindowsCloseIsRefusedAndReported) {
    Harness h;
    WindowEvent close{WindowEventKind::CloseRequested};
    on_window_event(h.app, "main", close);
    EXPECT_TRUE(close.close_prevented);
    EXPECT_EQ(h.events.sent, (std::vector{kCloseRequested}));

    for (const char* label : {"help", "Main", "main "}) {
        WindowEvent other{WindowEventKind::CloseRequested};
        on_window_event(h.app, label, other);
        EXPECT_FALSE(other.close_prevented) << label;
    }
    WindowEvent destroyed{WindowEventKind::Destroyed};
    on_window_event(h.app, "main", destroyed);
    EXPECT_FALSE(destroyed.close_prevented);
    EXPECT_EQ(h.events.sent.size(), 1u);
}

TEST(WindowEvents, AFailedEmitStillKeepsTheWindowOpen) {
    Harness h;
    h.events.fail = true;
    WindowEvent close{WindowEventKind::CloseRequested};
    on_window_event(h.app, "main", close);
    EXPECT_TRUE(close.close_prevented);
}

TEST(RunEvents, AnExitWithoutCodeIsRefusedAndOneWithACodePasses) {
    Harness h;
    RunEvent without{RunEventKind::ExitRequested, std::nullopt};
    on_run_event(h.app, without);
    EXPECT_TRUE(without.exit_prevented);
    EXPECT_EQ(h.events.sent, (std::vector{kCloseRequested}));

    for (RunEvent passes :
         {RunEvent{RunEventKind::ExitRequested, 0}, RunEvent{RunEventKind::ExitRequested, 3},
          RunEvent{RunEventKind::Ready, std::nullopt}, RunEvent{RunEventKind::Exit, 0}}) {
        on_run_event(h.app, passes);
        EXPECT_FALSE(passes.exit_prevented);
    }
    EXPECT_EQ(h.events.sent.size(), 1u);
}

TEST(PageLoss, WhileTheMainPageIsGoneEveryCloseEndsTheRunUntilItsReloadBoots) {
    Harness h;
    const std::pair<std::string, std::string> quit{"menu", R"({"id":"quit"})"};
    // Before the first boot the page is merely not ready yet: closes still go to it.
    WindowEvent early{WindowEventKind::CloseRequested};
    on_window_event(h.app, "main", early);
    EXPECT_TRUE(early.close_prevented);
    (void)take_pending_open(h.state.pending_open);
    h.events.sent.clear();

    EXPECT_EQ(on_page_terminated(h.app, "help"), std::nullopt);
    EXPECT_FALSE(main_page_gone(h.app));

    EXPECT_EQ(on_page_terminated(h.app, "main"), std::string(kPageLostNotice));
    EXPECT_TRUE(main_page_gone(h.app));
    WindowEvent close{WindowEventKind::CloseRequested};
    on_window_event(h.app, "main", close);
    RunEvent without{RunEventKind::ExitRequested, std::nullopt};
    on_run_event(h.app, without);
    EXPECT_FALSE(without.exit_prevented);
    on_menu_item(h.app, "quit");
    on_menu_item(h.app, "save");
    EXPECT_EQ(h.exit.codes, (std::vector{0, 0}));
    EXPECT_EQ(h.events.sent,
              (std::vector<std::pair<std::string, std::string>>{{"menu", R"({"id":"save"})"}}));

    // The reloaded page asks for the pending path again: it hears closes and quits once more.
    h.events.sent.clear();
    (void)take_pending_open(h.state.pending_open);
    EXPECT_FALSE(main_page_gone(h.app));
    WindowEvent revived{WindowEventKind::CloseRequested};
    on_window_event(h.app, "main", revived);
    EXPECT_TRUE(revived.close_prevented);
    on_menu_item(h.app, "quit");
    EXPECT_EQ(h.events.sent, (std::vector{kCloseRequested, quit}));
    EXPECT_EQ(h.exit.codes.size(), 2u);
}

TEST(PageLoss, AFileHandedOverWhileThePageIsGoneWaitsForItsReload) {
    Harness h;
    (void)take_pending_open(h.state.pending_open);
    (void)on_page_terminated(h.app, "main");
    on_second_launch(h.app, {"veltrane", "/work/late.ach"}, "/work");
    EXPECT_TRUE(h.events.sent.empty());
    EXPECT_EQ(take_pending_open(h.state.pending_open),
              std::optional<std::string>("/work/late.ach"));
}

// One call of a window's page, and the file the main document names once it is answered.
struct PageCall {
    const char* label;
    const char* command;
    std::optional<std::string> file; // the "path" argument, in the test's folder
    bool succeeds;
    std::optional<std::string> document; // the main document's file afterwards
};

// Makes the call as the page of the window `label` does; a save writes an untitled project.
std::shared_ptr<testing::Answer> page_call(Harness& h, std::string_view label,
                                           std::string_view command,
                                           const std::optional<std::string>& file) {
    nlohmann::json payload = nlohmann::json::object();
    if (file) {
        payload["path"] = h.config.file(*file);
    }
    if (command == "save_project") {
        payload["project"] = nlohmann::json::parse(h.call("new_project", "{}")->json());
        payload["emitMarker"] = true;
    }
    auto answer = std::make_shared<testing::Answer>();
    EXPECT_TRUE(
        dispatch_page_command(h.app, label, command, payload, [answer](CommandResult result) {
            ++answer->count;
            answer->result = std::move(result);
        }));
    EXPECT_EQ(answer->count, 1) << command;
    return answer;
}

TEST(PageLoss, TheMainDocumentsFileFollowsTheLoadsTheMainPageKeepsItsSavesAndUntitledStarts) {
    Harness h;
    const PageCall calls[] = {
        {"main", "save_project", "a.ach", true, "a.ach"},
        {"main", "load_project", "missing.ach", false, "a.ach"},
        {"main", "save_project", "notes.txt", false, "a.ach"},
        {"help", "save_project", "b.achz", true, "a.ach"},
        {"help", "load_project", "b.achz", true, "a.ach"},
        {"help", "remember_recent", "b.achz", true, "a.ach"},
        // A load names the document once the page keeps it: it then puts the file in its list.
        {"main", "load_project", "b.achz", true, "a.ach"},
        {"main", "remember_recent", "b.achz", true, "b.achz"},
        // Dropped by the page, overtaken by other work: nothing follows it.
        {"main", "load_project", "a.ach", true, "b.achz"},
        {"main", "save_project", "c.ach", true, "c.ach"},
        {"main", "remember_recent", "c.ach", true, "c.ach"},
        {"main", "remember_recent", "a.ach", true, "c.ach"},
        {"main", "new_project", std::nullopt, true, std::nullopt},
        {"main", "load_project", "a.ach", true, std::nullopt},
        {"main", "remember_recent", "a.ach", true, "a.ach"},
        {"main", "example_project", std::nullopt, true, std::nullopt},
        {"main", "remember_recent", "a.ach", true, std::nullopt},
        {"main", "save_project", "b.achz", true, "b.achz"},
        {"help", "new_project", std::nullopt, true, "b.achz"},
        {"main", "load_project", "a.ach", true, "b.achz"},
        {"main", "remember_recent", std::nullopt, false, "b.achz"}, // no path: nothing ran
        {"main", "load_project", std::nullopt, false, "b.achz"},
        {"main", "score_matrix", std::nullopt, false, "b.achz"},
    };
    for (const PageCall& call : calls) {
        auto answer = page_call(h, call.label, call.command, call.file);
        const std::string step =
            std::string(call.label) + " " + call.command + " " + call.file.value_or("<no path>");
        EXPECT_EQ(answer->ok(), call.succeeds) << step << ": " << answer->error();
        const std::optional<std::string> expected =
            call.document ? std::optional(h.config.file(*call.document)) : std::nullopt;
        EXPECT_EQ(h.state.main_page.recovery.document(), expected) << step;
    }
    EXPECT_FALSE(dispatch_page_command(h.app, "main", "Load_Project", {}, [](CommandResult) {}));
}

TEST(PageLoss, TheReloadedMainPageAsksForItsDocumentsFileUnlessALaunchHandedOneOver) {
    struct Case {
        const char* name;
        std::optional<std::string> document;
        std::optional<std::string> handed_over; // by a second launch while the page is gone
        std::optional<std::string> reopened;
    };
    const Case cases[] = {
        {"untitled", std::nullopt, std::nullopt, std::nullopt},
        {"from a file", "/work/a.ach", std::nullopt, "/work/a.ach"},
        {"a file handed over meanwhile", "/work/a.ach", "/work/late.ach", "/work/late.ach"},
        {"untitled, a file handed over", std::nullopt, "/work/late.ach", "/work/late.ach"},
    };
    for (const Case& c : cases) {
        Harness h;
        (void)take_pending_open(h.state.pending_open);
        if (c.document) {
            h.state.main_page.recovery.saved(*c.document);
        }
        (void)on_page_terminated(h.app, "main");
        if (c.handed_over) {
            on_second_launch(h.app, {"veltrane", *c.handed_over}, "/work");
            // Lost again before the reload booted: the file handed over still wins.
            (void)on_page_terminated(h.app, "main");
        }
        EXPECT_EQ(take_pending_open(h.state.pending_open), c.reopened) << c.name;
        EXPECT_TRUE(h.events.sent.empty()) << c.name;
        // The Help page's loss leaves the main page's pending path alone.
        (void)on_page_terminated(h.app, "help");
        EXPECT_EQ(take_pending_open(h.state.pending_open), std::nullopt) << c.name;
    }
}

TEST(PageLoss, AReloadThatDiesBeforeItHasDrawnItsFileOrSoonAfterComesBackUntitled) {
    using std::chrono::milliseconds;
    // How far the reload that came back with the file got before it died too.
    enum class Got { Nowhere, FileTaken, LoadAnswered, FileKept, FileDrawn };
    struct Case {
        const char* name;
        Got got;
        milliseconds later; // after the last step, when it died
        bool reopened;      // the next reload comes back with the file once more
    };
    const milliseconds trial = kReopenTrial;
    const Case cases[] = {
        {"before its boot asked for the file", Got::Nowhere, milliseconds(0), false},
        {"once its boot took the file", Got::FileTaken, milliseconds(0), false},
        {"once its load was answered", Got::LoadAnswered, trial, false},
        {"while it was drawing the file it had kept long before", Got::FileKept, 5 * trial, false},
        {"soon after it drew the file", Got::FileDrawn, trial - milliseconds(1), false},
        {"once it had drawn the file a while", Got::FileDrawn, trial, true},
    };
    for (const Case& c : cases) {
        Harness h;
        PageRecovery::Clock::time_point now{};
        h.state.main_page.now = [&now] { return now; };
        ASSERT_TRUE(page_call(h, "main", "save_project", "a.ach")->ok());
        const std::optional<std::string> file = h.config.file("a.ach");
        (void)take_pending_open(h.state.pending_open);
        // A file the page saved, or opened without a loss before, is not watched.
        ASSERT_TRUE(page_call(h, "main", "remember_recent", "a.ach")->ok());
        ASSERT_TRUE(page_call(h, "main", "load_project", "a.ach")->ok());
        ASSERT_TRUE(page_call(h, "main", "remember_recent", "a.ach")->ok());
        EXPECT_TRUE(h.windows.async_scripts.empty()) << c.name;

        EXPECT_EQ(on_page_terminated(h.app, "main"), std::string(kPageLostNotice)) << c.name;
        if (c.got >= Got::FileTaken) {
            EXPECT_EQ(take_pending_open(h.state.pending_open), file) << c.name;
        }
        if (c.got >= Got::LoadAnswered) {
            EXPECT_TRUE(page_call(h, "main", "load_project", "a.ach")->ok()) << c.name;
        }
        if (c.got >= Got::FileKept) {
            // Kept even when the recent list cannot be written; its drawing is then awaited.
            h.state.settings.path = h.config.path().string();
            EXPECT_FALSE(page_call(h, "main", "remember_recent", "a.ach")->ok()) << c.name;
            ASSERT_EQ(h.windows.async_scripts.size(), 1u) << c.name;
            EXPECT_EQ(h.windows.async_scripts[0].label, "main") << c.name;
        }
        if (c.got >= Got::FileDrawn) {
            now += 3 * trial; // a slow drawing
            h.windows.settle_async_scripts({});
        }
        now += c.later;
        EXPECT_EQ(on_page_terminated(h.app, "main"), std::string(kPageLostNotice)) << c.name;
        // The watch of a page that died while drawing settles with an error afterwards.
        h.windows.settle_async_scripts(unexpected(std::string("the web process crashed")));
        EXPECT_EQ(take_pending_open(h.state.pending_open), c.reopened ? file : std::nullopt)
            << c.name;
        EXPECT_EQ(h.state.main_page.recovery.document(), c.reopened ? file : std::nullopt)
            << c.name;
        // Lost once more, at once: whichever way it came back, it now comes back untitled.
        (void)on_page_terminated(h.app, "main");
        EXPECT_EQ(take_pending_open(h.state.pending_open), std::nullopt) << c.name;
        EXPECT_TRUE(h.events.sent.empty()) << c.name;
    }
}

TEST(PageLoss, AWatchThatCannotStartOrFailsLeavesTheReopenedFileUndrawn) {
    struct Case {
        const char* name;
        bool refused;          // the web view did not take the script
        DesktopStatus outcome; // how the script settled, when taken
    };
    const Case cases[] = {
        {"refused by the web view", true, {}},
        {"rejected in the page", false, unexpected(std::string("TypeError"))},
    };
    for (const Case& c : cases) {
        Harness h;
        PageRecovery::Clock::time_point now{};
        h.state.main_page.now = [&now] { return now; };
        ASSERT_TRUE(page_call(h, "main", "save_project", "a.ach")->ok());
        (void)take_pending_open(h.state.pending_open);
        (void)on_page_terminated(h.app, "main");
        (void)take_pending_open(h.state.pending_open);
        if (c.refused) {
            h.windows.refuse.insert("async script");
        }
        ASSERT_TRUE(page_call(h, "main", "load_project", "a.ach")->ok()) << c.name;
        ASSERT_TRUE(page_call(h, "main", "remember_recent", "a.ach")->ok()) << c.name;
        EXPECT_EQ(h.windows.log.back(), "async script main") << c.name;
        h.windows.settle_async_scripts(c.outcome);
        now += 2 * kReopenTrial;
        (void)on_page_terminated(h.app, "main");
        EXPECT_EQ(take_pending_open(h.state.pending_open), std::nullopt) << c.name;
    }
}

struct SetupCase {
    const char* name;
    std::optional<std::string> settings; // none: no file
    std::vector<std::string> listed;
};

TEST(Setup, FillsOpenRecentWithTheFirstTenTextsAndDropsEveryError) {
    const std::vector<MenuEntry> placeholder{{"no-recent", "No recent files", false}};
    std::string twelve = R"({"recent":[)";
    for (int i = 1; i <= 12; ++i) {
        twelve += (i > 1 ? "," : "") + std::string(i == 3 ? "7," : "") + "\"/p/f" +
                  std::to_string(i) + ".ach\"";
    }
    twelve += "]}";
    std::vector<std::string> first_ten;
    for (int i = 1; i <= 10; ++i) {
        first_ten.push_back("/p/f" + std::to_string(i) + ".ach");
    }
    const SetupCase cases[] = {
        {"missing file", std::nullopt, {}},
        {"not JSON", "{", {}},
        {"not an object", R"(["/a.ach"])", {}},
        {"no recent key", R"({"zoom":1})", {}},
        {"recent not an array", R"({"recent":"/a.ach"})", {}},
        {"twelve texts and a number", twelve, first_ten},
        {"two entries", R"({"recent":["/x/a.ach","/y/a.ach"]})", {"/x/a.ach", "/y/a.ach"}},
    };
    for (const auto& c : cases) {
        Harness h;
        if (c.settings) {
            std::filesystem::create_directories(
                std::filesystem::path(h.settings_file()).parent_path());
            std::ofstream(h.settings_file()) << *c.settings;
        }
        h.menu.open_recent.clear();
        on_setup(h.app);
        EXPECT_EQ(h.menu.open_recent, recent_menu_entries(c.listed)) << c.name;
        if (c.listed.empty()) {
            EXPECT_EQ(h.menu.open_recent, placeholder) << c.name;
        }
        EXPECT_TRUE(h.events.sent.empty()) << c.name;
        EXPECT_EQ(std::filesystem::exists(h.settings_file()), c.settings.has_value()) << c.name;
    }
}

TEST(Setup, WithoutAMenuBarItDoesNothing) {
    Harness h;
    h.state.menu_handles.reset();
    on_setup(h.app);
    EXPECT_TRUE(h.menu.operations.empty());
}

} // namespace
} // namespace veltrane
