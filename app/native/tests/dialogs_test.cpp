/*
 * Drives the path pickers and the discard question through a Harness whose fake dialogs record
 * requests and stay open until the test answers them. A test calls a command, inspects the
 * recorded request, answers with choose or press, and then reads the JSON the command gave. Tables
 * of paths pin how a suggestion is split for the save dialog and which extension is added to what
 * comes back. The table tests that open dialogs build a new Harness per case, so a request left
 * open by one case is not counted in the next.
 */
#include "commands/dialogs.hpp"
#include "commands/export.hpp"
#include "fake_desktop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using testing::Harness;

// Expected of both the open picker and the project save picker, as the single filter in the
// request.
const FileFilter kAchFilter{"ACH files", {"ach", "achz"}};

// The one save dialog a command asks for; it does not answer before the dialog closes.
SaveDialogRequest save_dialog_asked(std::string_view command, const char* payload) {
    Harness harness;
    auto answer = harness.call(command, payload);
    EXPECT_FALSE(answer->answered());
    EXPECT_EQ(harness.dialogs.save_requests.size(), 1u);
    // A failed EXPECT does not leave the function, so the empty list is handled here before
    // front() is reached. The request is returned by value and so outlives the harness, which is
    // destroyed on return with its dialog still open.
    return harness.dialogs.save_requests.empty() ? SaveDialogRequest{}
                                                 : harness.dialogs.save_requests.front();
}

TEST(PickOpenPath, AnswersWhenTheDialogClosesNotBefore) {
    Harness harness;
    auto answer = harness.call("pick_open_path", R"({"ignored":1})");
    EXPECT_FALSE(answer->answered());
    // ASSERT rather than EXPECT, because the next line indexes the list.
    ASSERT_EQ(harness.dialogs.open_requests.size(), 1u);
    EXPECT_THAT(harness.dialogs.open_requests[0].filters, ElementsAre(kAchFilter));

    // Other commands are answered while the dialog is open.
    EXPECT_EQ(harness.call("set_unsaved", R"({"unsaved":false})")->json(), "null");

    harness.dialogs.choose("/home/ann/case.achz");
    EXPECT_EQ(answer->json(), R"("/home/ann/case.achz")");
    // Also catches a command that answers a second time after the dialog has closed.
    EXPECT_EQ(answer->count, 1);
}

TEST(PickOpenPath, CancelAnswersNullAndBadBytesBecomeReplacementCharacters) {
    Harness harness;
    auto cancelled = harness.call("pick_open_path", "{}");
    harness.dialogs.choose(std::nullopt);
    EXPECT_EQ(cancelled->json(), "null");

    // The byte FF cannot occur in UTF-8. It must come back as EF BF BD, the UTF-8 form of U+FFFD,
    // with the rest of the path kept. The literal is split after the escape because a hex escape
    // would otherwise take the following b as another digit.
    auto odd = harness.call("pick_open_path", "{}");
    harness.dialogs.choose(std::string("/tmp/a\xFF"
                                       "b.ach"));
    EXPECT_EQ(odd->json(), "\"/tmp/a\xEF\xBF\xBD"
                           "b.ach\"");
}

TEST(PickOpenPath, TwoCallsOpenTwoDialogsAnsweredInTheirOwnOrder) {
    Harness harness;
    auto first = harness.call("pick_open_path", "{}");
    auto second = harness.call("pick_open_path", "{}");
    EXPECT_EQ(harness.dialogs.open_dialogs(), 2u);
    // choose closes the dialog that has been open longest, so this answers the first call and
    // leaves the second waiting.
    harness.dialogs.choose("/one.ach");
    EXPECT_EQ(first->json(), R"("/one.ach")");
    EXPECT_FALSE(second->answered());
    harness.dialogs.choose(std::nullopt);
    EXPECT_EQ(second->json(), "null");
}

// An empty optional means the request leaves that field unset, which differs from a field set to
// the empty string.
struct SuggestionCase {
    const char* payload;
    std::optional<std::string> start_folder;
    std::optional<std::string> file_name;
};

TEST(PickSavePath, SuggestionSplitsIntoStartFolderAndName) {
    // The last component becomes the name and what precedes it the folder: "/work/sub/" gives
    // "/work" and "sub". Where that leaves no folder, the suggestion goes whole into the name, as
    // with "sub/." or "/". A last component ".." is no file name, so "/work/.." gives only the
    // folder.
    const std::vector<SuggestionCase> cases = {
        {"{}", std::nullopt, std::nullopt},
        {R"({"suggested":null})", std::nullopt, std::nullopt},
        {R"({"suggested":"untitled.achz"})", std::nullopt, "untitled.achz"},
        {R"({"suggested":""})", std::nullopt, ""},
        {R"({"suggested":"/work/case.ach"})", "/work", "case.ach"},
        {R"({"suggested":"C:/work/case.ach"})", "C:/work", "case.ach"},
        {R"({"suggested":"work/sub/case.ach"})", "work/sub", "case.ach"},
        {R"({"suggested":"/case.ach"})", "/", "case.ach"},
        {R"({"suggested":"/"})", std::nullopt, "/"},
        {R"({"suggested":"/work/.."})", "/work", std::nullopt},
        {R"({"suggested":"/work/sub/"})", "/work", "sub"},
        {R"({"suggested":"/work//case.ach"})", "/work", "case.ach"},
        // A trailing "." component is no component, like a trailing separator.
        {R"({"suggested":"/work/sub/."})", "/work", "sub"},
        {R"({"suggested":"/work/sub/./"})", "/work", "sub"},
        {R"({"suggested":"sub/."})", std::nullopt, "sub/."},
        {R"({"suggested":"/."})", std::nullopt, "/."},
        {R"({"suggested":"./case.ach"})", ".", "case.ach"},
        {R"({"suggested":"."})", std::nullopt, "."},
    };
    for (const SuggestionCase& c : cases) {
        SCOPED_TRACE(c.payload);
        const SaveDialogRequest request = save_dialog_asked("pick_save_path", c.payload);
        EXPECT_THAT(request.filters, ElementsAre(kAchFilter));
        EXPECT_EQ(request.start_folder, c.start_folder);
        EXPECT_EQ(request.file_name, c.file_name);
    }
}

struct ChosenCase {
    std::string chosen;
    std::string answered;
};

TEST(PickSavePath, ANameWithoutExtensionGetsAchz) {
    // The extension is looked for in the last component alone, after its first character:
    // "/my.folder/report" gains .achz, and so does "/d/.achz", whose dot begins the name. Any
    // extension already there is kept, even the empty one of "report.". Paths that end in no file
    // name, such as "/d/report/" and "/d/..", come back unchanged.
    const std::vector<ChosenCase> cases = {
        {"/d/report", "/d/report.achz"},
        {"/d/report.ach", "/d/report.ach"},
        {"/d/report.ACHZ", "/d/report.ACHZ"},
        {"/d/report.txt", "/d/report.txt"},
        {"/d/.achz", "/d/.achz.achz"},
        {"/d/report.", "/d/report."},
        {"/my.folder/report", "/my.folder/report.achz"},
        {"/d/report/", "/d/report/"},
        {"/", "/"},
        {"/d/..", "/d/.."},
        {"report", "report.achz"},
    };
    for (const ChosenCase& c : cases) {
        Harness harness;
        auto answer = harness.call("pick_save_path", R"({"suggested":"x.achz"})");
        harness.dialogs.choose(c.chosen);
        EXPECT_EQ(answer->json(), nlohmann::json(c.answered).dump()) << c.chosen;
    }
    Harness harness;
    auto cancelled = harness.call("pick_save_path", "{}");
    harness.dialogs.choose(std::nullopt);
    EXPECT_EQ(cancelled->json(), "null");
}

TEST(ConfirmDiscard, AsksWithDiscardAndCancelAndAnswersTheChoice) {
    // Both buttons must give an answer: declining is the JSON value false, not the null of a
    // cancelled picker.
    for (bool pressed : {true, false}) {
        Harness harness;
        auto answer =
            harness.call("confirm_discard", R"({"message":"Discard the changes to \"a\"?"})");
        EXPECT_FALSE(answer->answered());
        ASSERT_EQ(harness.dialogs.message_requests.size(), 1u);
        const MessageDialogRequest& request = harness.dialogs.message_requests[0];
        EXPECT_EQ(request.title, "Veltrane");
        EXPECT_EQ(request.text, "Discard the changes to \"a\"?");
        EXPECT_EQ(request.kind, MessageKind::Warning);
        EXPECT_EQ(request.affirmative_label, "Discard");
        EXPECT_EQ(request.cancel_label, "Cancel");
        harness.dialogs.press(pressed);
        EXPECT_EQ(answer->json(), pressed ? "true" : "false");
    }
}

// ---- exports ----------------------------------------------------------------------------------

struct ExtensionCase {
    const char* path;
    const char* extension;
    const char* result;
};

TEST(WithExportExtension, AddsTheSuffixUnlessAlreadyThere) {
    // The suffix is compared without regard to letter case and needs a name before its dot, so
    // ".csv" becomes ".csv.csv". Otherwise it is appended to the text as it stands: "/out/.." plus
    // ".csv" is "/out/...csv". The last case holds a byte that is not UTF-8 and must pass through
    // untouched.
    const std::vector<ExtensionCase> cases = {
        {"report.csv", "csv", "report.csv"},
        {"Report.CSV", "csv", "Report.CSV"},
        {"report", "csv", "report.csv"},
        {"report.txt", "csv", "report.txt.csv"},
        {"report.", "csv", "report..csv"},
        {".csv", "csv", ".csv.csv"},
        {"", "csv", ".csv"},
        {"report.csv", "html", "report.csv.html"},
        {"report.htm", "html", "report.htm.html"},
        {"/out/report.HTML", "html", "/out/report.HTML"},
        {"/out.csv/report", "csv", "/out.csv/report.csv"},
        {"/out/..", "csv", "/out/...csv"},
        {"/out/report.cs\xFF", "csv", "/out/report.cs\xFF.csv"},
    };
    for (const ExtensionCase& c : cases) {
        EXPECT_EQ(with_export_extension(c.path, c.extension), c.result) << c.path;
    }
}

TEST(PickExportPath, OffersTheSuggestionWithTheKindsExtensionAndOneFilter) {
    struct Case {
        const char* payload;
        FileFilter filter;
        const char* offered;
    };
    const std::vector<Case> cases = {
        {R"({"suggested":"","kind":"csv"})", {"CSV", {"csv"}}, ".csv"},
        {R"({"suggested":"case.csv","kind":"csv"})", {"CSV", {"csv"}}, "case.csv"},
        {R"({"suggested":"case","kind":"html"})", {"HTML", {"html"}}, "case.html"},
        {R"({"suggested":"/dir/case.HTML","kind":"html"})", {"HTML", {"html"}}, "/dir/case.HTML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const SaveDialogRequest request = save_dialog_asked("pick_export_path", c.payload);
        EXPECT_THAT(request.filters, ElementsAre(c.filter));
        EXPECT_EQ(request.file_name, c.offered);
        // Unlike pick_save_path, this command does not split the suggestion: "/dir/case.HTML" is
        // offered whole as the file name and no start folder is set.
        EXPECT_EQ(request.start_folder, std::nullopt);
    }
}

TEST(PickExportPath, TheAnswerAlwaysEndsInTheKindsExtension) {
    // The rule is applied again to what the user chose, since the dialog may return any name:
    // "/x/out.html" chosen for a csv export becomes "/x/out.html.csv". An extension that matches
    // keeps its letter case, and cancelling answers null with no suffix added.
    const std::vector<std::tuple<const char*, std::optional<std::string>, const char*>> cases = {
        {"csv", "/x/out", R"("/x/out.csv")"},
        {"csv", "/x/out.CSV", R"("/x/out.CSV")"},
        {"csv", "/x/out.html", R"("/x/out.html.csv")"},
        {"html", "/x/out.Html", R"("/x/out.Html")"},
        {"html", std::nullopt, "null"},
    };
    for (const auto& [kind, chosen, answered] : cases) {
        Harness harness;
        auto answer =
            harness.call("pick_export_path", nlohmann::json{{"suggested", "out"}, {"kind", kind}});
        harness.dialogs.choose(chosen);
        EXPECT_EQ(answer->json(), answered);
    }
}

} // namespace
} // namespace veltrane
