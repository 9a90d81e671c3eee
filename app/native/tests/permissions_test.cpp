// Which shell operations the pages may call, and what a call that may not run is answered.

#include "commands/permission_set.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace veltrane {
namespace {

// The two callers that are granted anything: a known window label together with a local page. The
// second member is that local flag.
const ShellCaller kMain{"main", true};
const ShellCaller kHelp{"help", true};

// Checks the list itself, entry by entry, without deciding on any call. A new operation has to be
// put in its alphabetical place, and one for a new service also needs that service in the set at
// the end.
TEST(PermissionSet, ListsEachOperationOnceInNameOrderForTheTwoWindows) {
    const auto all = allowed_operations();
    std::set<std::string_view> services;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Strictly less than the previous name proves two things at once: the order is right and
        // no name occurs twice.
        if (i > 0) {
            EXPECT_LT(all[i - 1].name, all[i].name);
        }
        const auto colon = all[i].name.find(':');
        // Stops the test here, because without a colon the substr below would take the whole name
        // as a service.
        ASSERT_NE(colon, std::string_view::npos) << all[i].name;
        services.insert(all[i].name.substr(0, colon));
        // Every entry names the same two windows in the same order, "help" before "main".
        EXPECT_EQ(all[i].windows[0], "help");
        EXPECT_EQ(all[i].windows[1], "main");
        EXPECT_TRUE(all[i].local_only);
        // Compares addresses, not contents: the lookup has to hand back the very entry of the
        // list, so both must use the same storage.
        EXPECT_EQ(find_allowed_operation(all[i].name), &all[i]);
    }
    // Comparing whole sets catches both a service that has lost its last operation and one that
    // has been added.
    EXPECT_EQ(services,
              (std::set<std::string_view>{"app", "dialog", "event", "image", "menu", "path",
                                          "resources", "tray", "webview", "window"}));
}

// The grant by service: reading is allowed, whatever changes a window or a web view is not.
TEST(PermissionSet, AllowsReadingAndRefusesChangingWindowsAndWebViews) {
    struct Case {
        const char* operation;
        bool listed;
    };
    // The grant goes by operation and not by service: "dialog:open" is listed while "dialog:ask"
    // is not, and "app:version" is while "app:app_hide" is not. Names are compared exactly, so a
    // different case, a trailing space or "|" in place of the colon finds nothing.
    const Case cases[] = {
        {"event:listen", true},
        {"event:unlisten", true},
        {"event:emit", true},
        {"event:emit_to", true},
        {"dialog:message", true},
        {"dialog:open", true},
        {"dialog:save", true},
        {"dialog:ask", false},
        {"dialog:confirm", false},
        {"window:inner_size", true},
        {"window:title", true},
        {"window:theme", true},
        {"window:internal_toggle_maximize", true},
        {"window:set_title", false},
        {"window:set_size", false},
        {"window:close", false},
        {"window:destroy", false},
        {"window:create", false},
        {"window:maximize", false},
        {"window:set_theme", false},
        {"webview:get_all_webviews", true},
        {"webview:internal_toggle_devtools", true},
        {"webview:create_webview", false},
        {"webview:create_webview_window", false},
        {"webview:print", false},
        {"webview:set_webview_zoom", false},
        {"app:version", true},
        {"app:remove_listener", true},
        {"app:app_hide", false},
        {"app:set_app_theme", false},
        {"menu:set_checked", true},
        {"tray:set_icon_with_as_template", true},
        {"path:resolve_directory", true},
        {"resources:close", true},
        {"image:from_path", true},
        // Near misses of listed names.
        {"event:", false},
        {"event:listen ", false},
        {"Event:listen", false},
        {"event:Listen", false},
        {"event|listen", false},
        {"plugin:event|listen", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_allowed_operation(c.operation) != nullptr, c.listed) << c.operation;
        // For a local page in either window, permission comes down to being on the list, so both
        // callers must get the same answer as the lookup above.
        for (const ShellCaller& caller : {kMain, kHelp}) {
            EXPECT_EQ(operation_permitted(caller, c.operation), c.listed)
                << caller.window_label << " " << c.operation;
        }
    }
}

// Takes operations that are granted to the two windows, so that a refusal can come from the caller
// alone.
TEST(PermissionSet, OnlyTheTwoWindowsAndOnlyLocalPagesAreGranted) {
    const char* operations[] = {"event:listen", "event:unlisten", "window:title", "dialog:open"};
    // The label and the local flag each suffice for a refusal: "other" fails on a local page, and
    // "main" fails on a page that is not local. Labels match as a whole and by case, so "mai",
    // "Main" and "main " are unknown, and "help*" is not read as a pattern.
    const ShellCaller refused[] = {
        {"other", true}, {"Main", true},  {"main ", true}, {"", true},       {"help*", true},
        {"mai", true},   {"main", false}, {"help", false}, {"other", false},
    };
    for (const char* operation : operations) {
        for (const ShellCaller& caller : refused) {
            EXPECT_FALSE(operation_permitted(caller, operation))
                << "'" << caller.window_label << "' local " << caller.local_page << " "
                << operation;
            // The admission check has to reach the same verdict as operation_permitted and put it
            // into words that name the operation.
            const auto admitted = admit_shell_operation(caller, operation);
            ASSERT_FALSE(admitted) << caller.window_label << " " << operation;
            EXPECT_EQ(admitted.error(), operation_refused_text(operation));
        }
    }
}

TEST(ShellOperationCheck, RunsWhatThisShellServesAndAnswersEverythingElse) {
    struct Case {
        ShellCaller caller;
        const char* operation;
        // Empty when nothing may run; then the field below says which of the two error texts is
        // due.
        std::optional<OfferedOperation> runs;
        const char* rejection; // "refused" or "unsupported" when nothing runs
    };
    // There are three outcomes: an operation runs, is allowed but unsupported, or is refused. The
    // refusal comes first: "event:no_such_operation" is refused and not reported as unsupported,
    // and a caller without a grant is refused even for "event:listen", which this shell does
    // serve.
    const Case cases[] = {
        {kMain, "event:listen", OfferedOperation::EventListen, ""},
        {kHelp, "event:listen", OfferedOperation::EventListen, ""},
        {kMain, "event:unlisten", OfferedOperation::EventUnlisten, ""},
        {kHelp, "event:unlisten", OfferedOperation::EventUnlisten, ""},
        // Reads, paths and dialogs are served to both windows.
        {kHelp, "window:inner_size", OfferedOperation::Served, ""},
        {kMain, "window:title", OfferedOperation::Served, ""},
        {kMain, "app:version", OfferedOperation::Served, ""},
        {kHelp, "path:join", OfferedOperation::Served, ""},
        {kMain, "dialog:save", OfferedOperation::Served, ""},
        {kHelp, "dialog:message", OfferedOperation::Served, ""},
        // Allowed but not offered by this shell: a clear answer, and nothing runs.
        {kMain, "event:emit", std::nullopt, "unsupported"},
        {kHelp, "tray:new", std::nullopt, "unsupported"},
        {kMain, "menu:popup", std::nullopt, "unsupported"},
        {kMain, "webview:internal_toggle_devtools", std::nullopt, "unsupported"},
        // It would change the window.
        {kMain, "window:internal_toggle_maximize", std::nullopt, "unsupported"},
        // Not on the list: refused before anything else is looked at.
        {kMain, "window:set_title", std::nullopt, "refused"},
        {kHelp, "window:close", std::nullopt, "refused"},
        {kMain, "webview:create_webview_window", std::nullopt, "refused"},
        {kMain, "event:no_such_operation", std::nullopt, "refused"},
        {ShellCaller{"other", true}, "event:listen", std::nullopt, "refused"},
        {ShellCaller{"main", false}, "event:unlisten", std::nullopt, "refused"},
    };
    for (const auto& c : cases) {
        const auto admitted = admit_shell_operation(c.caller, c.operation);
        if (c.runs) {
            ASSERT_TRUE(admitted) << c.operation << ": " << admitted.error();
            EXPECT_EQ(*admitted, *c.runs) << c.operation;
            continue;
        }
        ASSERT_FALSE(admitted) << c.caller.window_label << " " << c.operation;
        // The conversion to std::string makes this a comparison of text; two plain character
        // pointers would be compared by address.
        const std::string expected = std::string(c.rejection) == "refused"
                                         ? operation_refused_text(c.operation)
                                         : operation_unsupported_text(c.operation);
        EXPECT_EQ(admitted.error(), expected) << c.caller.window_label << " " << c.operation;
    }
}

TEST(ShellOperationCheck, TextsNameTheOperationAndSayWhy) {
    EXPECT_EQ(operation_refused_text("window:set_title"), "window:set_title not allowed");
    // The function only builds a text for the name it is given. It does not look up whether the
    // operation is served, which "window:inner_size" in fact is.
    const std::string unsupported = operation_unsupported_text("window:inner_size");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the name and a space.
    EXPECT_EQ(unsupported.rfind("window:inner_size ", 0), 0u);
    EXPECT_NE(unsupported.find("not supported"), std::string::npos);
    // The two texts must not share their key phrase, so that a reader can tell a refusal from an
    // operation this shell lacks.
    EXPECT_EQ(unsupported.find("not allowed"), std::string::npos);
}

} // namespace
} // namespace veltrane
