/*
 * Tests the dispatcher from the outside: a command name and a JSON payload go in, mostly through
 * Harness::call, and the Answer is checked along with what the fakes recorded of windows, menu,
 * dialogs and exit requests. Refused arguments are matched against the text that
 * invalid_argument_message builds, so the wording may change without touching the table of bad
 * payloads. The tests of document notes call dispatch_command directly, to see when the note is
 * given and which responder carries the answer. State lives in the Harness, so tests of a sequence
 * keep one across calls, while the larger tables make a new one per case.
 */
#include "commands/dispatcher.hpp"
#include "commands/example_project.hpp"
#include "commands/json_form.hpp"
#include "fake_desktop.hpp"
#include "file_helpers.hpp"
#include "veltrane/decode.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace veltrane {
namespace {

using ::testing::ElementsAre;
using testing::Harness;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using test_files::read_file;

// The error is the invalid-argument text for exactly this command and key, whatever its detail.
void expect_invalid_argument(const testing::Answer& answer, std::string_view command,
                             std::string_view key) {
    // An ASSERT in this helper ends only the helper; the calling test goes on with its next line.
    // The streamed text is evaluated only on failure, so json() below is read just when there is
    // an unexpected success.
    ASSERT_TRUE(answer.answered()) << command << " did not answer";
    ASSERT_FALSE(answer.ok()) << command << " answered " << answer.json();
    // A control byte takes the place of the detail. Cutting the text there leaves a beginning and
    // an end that must match exactly, while whatever stands between them is free.
    const std::string marker = "\x01";
    const std::string shape = invalid_argument_message(command, key, marker);
    const std::size_t at = shape.find(marker);
    ASSERT_NE(at, std::string::npos);
    EXPECT_THAT(answer.error(), StartsWith(shape.substr(0, at))) << command << " / " << key;
    EXPECT_THAT(answer.error(), ::testing::EndsWith(shape.substr(at + 1)))
        << command << " / " << key;
    // The two checks above would still pass if invalid_argument_message left out the command or
    // the key, because both sides come from it. These look for the names themselves.
    EXPECT_THAT(answer.error(), HasSubstr(std::string(command)));
    EXPECT_THAT(answer.error(), HasSubstr(std::string(key)));
}

// Compared as text, so the order of the keys and the lack of spaces are part of what is pinned.
// Parsing it and dumping it again would not do for that comparison, since nlohmann::json sorts its
// keys.
constexpr const char* kNewProjectJson =
    R"({"attributes":[],"classification":"","title":"Untitled","lastIndex":"0","matrices":[)"
    R"({"attributes":[],"name":"Matrix 1","sort":"","colorScheme":"","customColors":null,)"
    R"("columns":[],"hypotheses":[{"attributes":[],"name":"Hypothesis 1","extra":[]},)"
    R"({"attributes":[],"name":"Hypothesis 2","extra":[]}],"evidence":[],)"
    R"("ratingsQuestion":"expectedness","veltraneAttributes":[],"veltraneExtra":[],"extra":[]}],)"
    R"("extra":[]})";

TEST(Dispatcher, KnowsExactlyItsTwentyNames) {
    Harness harness;
    for (std::string_view name : command_names()) {
        // Starts as the opposite of the expected result, so the dispatcher has to set it. An empty
        // object lacks the arguments some commands need, but a command that refuses its arguments
        // still counts as handled.
        bool handled = false;
        harness.call(name, nlohmann::json::object(), &handled);
        EXPECT_TRUE(handled) << name;
    }
    // Each differs from a real name by letter case, a space, a missing underscore or a trailing
    // newline, or is no command at all. The match must be exact, with no trimming.
    for (std::string_view name : {"New_Project", "new_project ", " new_project", "NEW_PROJECT", "",
                                  "newproject", "event:listen", "exit_app\n"}) {
        Harness fresh;
        bool handled = true;
        auto answer = fresh.call(name, nlohmann::json::object(), &handled);
        EXPECT_FALSE(handled) << '"' << name << '"';
        // An unknown name leaves the responder uncalled; the false result is the only sign the
        // caller gets.
        EXPECT_FALSE(answer->answered()) << name;
        EXPECT_TRUE(fresh.exit.codes.empty());
        EXPECT_TRUE(fresh.windows.log.empty());
    }
    EXPECT_EQ(command_not_found_text("New_Project"), "command New_Project not found");
}

// What each call says of its document's file: told once, before the command runs, and the command
// answers through the responder the noter gave back.
TEST(Dispatcher, TellsWhichFileTheDocumentComesFromAsItsCommandSays) {
    struct Case {
        const char* command;
        nlohmann::json payload;
        std::optional<DocumentSource> told; // nothing told when empty
        // Compared only when a note is expected. For new_project it stays empty although the
        // payload carries a path, because an untitled document has no file.
        std::string path;
    };
    const Case cases[] = {
        {"new_project", {{"path", "/cases/a.ach"}}, DocumentSource::Untitled, ""},
        {"example_project", nlohmann::json::object(), DocumentSource::Untitled, ""},
        {"load_project", {{"path", "/cases/a.ach"}}, DocumentSource::Loaded, "/cases/a.ach"},
        {"save_project", {{"path", "/cases/b.achz"}}, DocumentSource::Saved, "/cases/b.achz"},
        {"remember_recent", {{"path", "/cases/c.ach"}}, DocumentSource::Remembered, "/cases/c.ach"},
        // A path that is no text is the command's to refuse: it names no file.
        {"load_project", nlohmann::json::object(), std::nullopt, ""},
        {"save_project", {{"path", 7}}, std::nullopt, ""},
        {"remember_recent", {{"path", nullptr}}, std::nullopt, ""},
        // Files that are not the document's.
        {"forget_recent", {{"path", "/cases/a.ach"}}, std::nullopt, ""},
        {"set_unsaved", {{"unsaved", true}}, std::nullopt, ""},
        {"score_matrix", nlohmann::json::object(), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Harness harness;
        std::vector<DocumentNote> told;
        // The value -1 stands for a noter that was not called, which keeps it apart from a note
        // given before any answer, recorded as 0.
        int answered_before_told = -1;
        // Two counters tell the routes apart: direct counts answers reaching the original
        // responder, through_noter those that came by way of the wrapper. Both are shared pointers
        // captured by value, so the lambdas keep them alive.
        auto direct = std::make_shared<testing::Answer>();
        auto through_noter = std::make_shared<testing::Answer>();
        const bool handled = dispatch_command(
            harness.app, c.command, c.payload,
            [direct](CommandResult result) {
                ++direct->count;
                direct->result = std::move(result);
            },
            [&](const DocumentNote& note, Responder respond) -> Responder {
                told.push_back(note);
                answered_before_told = direct->count;
                // The wrapper counts and then forwards to the original responder, so one answer
                // from a noted command raises both counters to 1.
                return [through_noter, respond = std::move(respond)](CommandResult result) {
                    ++through_noter->count;
                    respond(std::move(result));
                };
            });
        EXPECT_TRUE(handled) << c.command;
        // Holds for the refused payloads too: whether the command succeeds or fails, exactly one
        // answer has arrived by the time dispatch_command returns.
        EXPECT_EQ(direct->count, 1) << c.command << " " << c.payload.dump();
        if (!c.told) {
            EXPECT_TRUE(told.empty()) << c.command << " " << c.payload.dump();
            continue;
        }
        ASSERT_EQ(told.size(), 1u) << c.command;
        EXPECT_EQ(told[0].source, *c.told) << c.command;
        EXPECT_EQ(told[0].path, c.path) << c.command;
        // Zero answers at the time of the note shows that the note came first. The next check
        // shows that the command then used the responder the noter returned, not the one passed
        // in.
        EXPECT_EQ(answered_before_told, 0) << c.command;
        EXPECT_EQ(through_noter->count, 1) << c.command;
    }
    // A misspelt name with a readable path must not produce a note either, or a document would be
    // tied to a file by a command that did not run.
    Harness harness;
    bool told_unknown = false;
    EXPECT_FALSE(dispatch_command(
        harness.app, "Load_Project", {{"path", "/cases/a.ach"}}, [](CommandResult) {},
        [&](const DocumentNote&, Responder respond) {
            told_unknown = true;
            return respond;
        }));
    EXPECT_FALSE(told_unknown);
}

// A valid Matrix and Project in their JSON form, for argument tests that need one to pass.
nlohmann::json valid_project() {
    return nlohmann::json::parse(kNewProjectJson);
}
nlohmann::json valid_matrix() {
    // The element is copied into the return value before the temporary project is destroyed.
    return valid_project()["matrices"][0];
}

// The payload may be any kind of JSON value, since a whole payload that is not an object must also
// be refused by naming the first key.
struct BadArguments {
    const char* command;
    nlohmann::json payload;
    const char* key; // the first argument that cannot be read
};

TEST(Dispatcher, FirstUnreadableArgumentIsAnsweredAndTheBodyDoesNotRun) {
    // All five arguments are readable here, so a case that spoils one of them leaves exactly one
    // key for the error to name.
    const nlohmann::json menu_ok = {{"scheme", "safe"},
                                    {"legacyWeighted", false},
                                    {"enterEvidence", false},
                                    {"hasMatrix", false},
                                    {"theme", "dark"}};
    // Gives the valid menu payload with one key replaced, or removed when the value is the
    // discarded marker. Null is stored like any other value, so a missing key and a null one stay
    // separate cases.
    auto menu_with = [&](const char* key, nlohmann::json value) {
        nlohmann::json payload = menu_ok;
        if (value.is_discarded()) {
            payload.erase(key);
        } else {
            payload[key] = std::move(value);
        }
        return payload;
    };
    // The library uses this kind to mark a failed parse, and no JSON text contains it, so it is
    // free to mean that the key is to be removed.
    const nlohmann::json gone = nlohmann::json(nlohmann::json::value_t::discarded);
    // The expected key also pins the order of reading: save_project without a path names "path",
    // and with a path but a bad project it names "project". Values are not converted, so 1 and
    // "true" are no booleans. Keys are matched exactly, so "Unsaved" and "emit_marker" count as
    // missing.
    const std::vector<BadArguments> cases = {
        {"set_unsaved", {{"unsaved", "true"}}, "unsaved"},
        {"set_unsaved", {{"unsaved", 1}}, "unsaved"},
        {"set_unsaved", {{"unsaved", nullptr}}, "unsaved"},
        {"set_unsaved", nlohmann::json::object(), "unsaved"},
        {"set_unsaved", {{"Unsaved", true}}, "unsaved"},
        {"set_unsaved", nlohmann::json::array({true}), "unsaved"},
        {"set_unsaved", true, "unsaved"},
        {"load_project", nlohmann::json::object(), "path"},
        {"load_project", {{"path", 3}}, "path"},
        {"load_project", {{"path", nullptr}}, "path"},
        {"save_project", {{"project", valid_project()}, {"emitMarker", true}}, "path"},
        {"save_project", {{"path", "x.ach"}, {"project", "nope"}, {"emitMarker", true}}, "project"},
        {"save_project", {{"path", "x.ach"}, {"project", valid_project()}}, "emitMarker"},
        {"save_project",
         {{"path", "x.ach"}, {"project", valid_project()}, {"emit_marker", true}},
         "emitMarker"},
        {"save_project",
         {{"path", "x.ach"}, {"project", valid_project()}, {"emitMarker", "true"}},
         "emitMarker"},
        {"score_matrix", nlohmann::json::object(), "matrix"},
        {"score_matrix", {{"matrix", 7}}, "matrix"},
        {"carrying_rows", {{"matrix", "malformed"}}, "matrix"},
        {"carrying_rows", {{"matrix", valid_matrix()}}, "thresholdDb"},
        {"carrying_rows", {{"matrix", valid_matrix()}, {"thresholdDb", "3"}}, "thresholdDb"},
        {"carrying_rows", {{"matrix", valid_matrix()}, {"thresholdDb", nullptr}}, "thresholdDb"},
        {"set_menu_state", menu_with("scheme", gone), "scheme"},
        {"set_menu_state", menu_with("scheme", nullptr), "scheme"},
        {"set_menu_state", menu_with("legacyWeighted", "yes"), "legacyWeighted"},
        {"set_menu_state", menu_with("enterEvidence", 0), "enterEvidence"},
        {"set_menu_state", menu_with("hasMatrix", gone), "hasMatrix"},
        {"set_menu_state", menu_with("theme", false), "theme"},
        {"set_menu_state", nlohmann::json::array(), "scheme"},
        {"remember_recent", {{"path", nullptr}}, "path"},
        {"remember_recent", nlohmann::json::object(), "path"},
        {"forget_recent", {{"path", 1.5}}, "path"},
        {"write_text_file", {{"contents", "x"}}, "path"},
        {"write_text_file", {{"path", "a.csv"}}, "contents"},
        {"write_text_file", {{"path", "a.csv"}, {"contents", nullptr}}, "contents"},
        {"confirm_discard", nlohmann::json::object(), "message"},
        {"confirm_discard", {{"message", nullptr}}, "message"},
        {"pick_save_path", {{"suggested", 5}}, "suggested"},
        {"pick_save_path", "untitled.achz", "suggested"},
        {"pick_export_path", {{"kind", "csv"}}, "suggested"},
        {"pick_export_path", {{"suggested", "a"}, {"kind", "pdf"}}, "kind"},
        {"pick_export_path", {{"suggested", "a"}, {"kind", "CSV"}}, "kind"},
        {"pick_export_path", {{"suggested", "a"}, {"kind", 0}}, "kind"},
        {"pick_export_path", {{"suggested", "a"}}, "kind"},
    };
    for (const BadArguments& bad : cases) {
        SCOPED_TRACE(std::string(bad.command) + " " + bad.payload.dump());
        Harness harness;
        // The flag starts out true, so it is lowered first. A set_unsaved that took "true", 1 or
        // the misspelt key for a yes would then be seen to raise it.
        harness.state.unsaved.value = false;
        auto answer = harness.call(bad.command, bad.payload);
        expect_invalid_argument(*answer, bad.command, bad.key);
        EXPECT_EQ(answer->count, 1);
        // Nothing ran: no dialog, no file, no menu change, no theme, the flag kept.
        EXPECT_EQ(harness.dialogs.open_dialogs(), 0u);
        EXPECT_FALSE(std::filesystem::exists(harness.settings_file()));
        EXPECT_TRUE(harness.menu.operations.empty());
        EXPECT_EQ(harness.state.native_theme.get(), WindowTheme::FollowSystem);
        EXPECT_FALSE(harness.state.unsaved.value.load());
        EXPECT_TRUE(harness.windows.log.empty());
    }
}

TEST(Dispatcher, KindOutsideTheTwoNamesBothAcceptedValues) {
    Harness harness;
    // The suggestion is readable, so the reader gets as far as kind. The searches include the
    // quotation marks, so the accepted values must appear as they would be written in JSON.
    auto answer = harness.call("pick_export_path", R"({"suggested":"a","kind":"pdf"})");
    EXPECT_THAT(answer->error(), HasSubstr("\"csv\""));
    EXPECT_THAT(answer->error(), HasSubstr("\"html\""));
}

TEST(Dispatcher, NewProjectIgnoresItsPayloadAndIsFreshEachTime) {
    Harness harness;
    // The command reads no arguments, so even an array or null is accepted, and a title in the
    // payload does not reach the new project.
    for (const char* payload : {"{}", R"({"title":"Mine","matrices":[]})", "[1,2]", "null"}) {
        auto answer = harness.call("new_project", nlohmann::json::parse(payload));
        EXPECT_EQ(answer->json(), kNewProjectJson) << payload;
    }
    // Ties the constant to the serializer without the dispatcher: if only the loop above fails,
    // the fault lies in the command.
    EXPECT_EQ(serialize_project(new_project()).dump(), kNewProjectJson);
}

// The worked example as the reader must give it, built from its description.
Project expected_worked_example() {
    Matrix matrix;
    matrix.name = "Border build-up";
    matrix.sort = "0";
    matrix.colorScheme = "DEFAULT";
    // Widths are text, and there are four of them, one more than the three hypotheses.
    for (const char* width : {"240", "80", "80", "80"}) {
        Column column;
        column.width = width;
        matrix.columns.push_back(column);
    }
    for (const char* name : {"H1 Attack", "H2 Bluff", "H3 Exercise"}) {
        Hypothesis hypothesis;
        hypothesis.name = name;
        matrix.hypotheses.push_back(hypothesis);
    }
    using R = Rating;
    // Holds what differs from row to row; the time is the same throughout and is set in the loop
    // below.
    struct Row {
        const char *number, *code, *name, *date, *notes, *type;
        Level credibility, relevance;
        Flag flag;
        // One rating per hypothesis, in the order they were added above. Row 4 reads
        // VeryUnexpected for H1 Attack and Expected for the other two, in line with its note about
        // fuel.
        std::vector<Rating> values;
    };
    const std::vector<Row> rows = {
        {"1",
         "E1",
         "Troops moved to border",
         "2024-03-01",
         "",
         "OBSERVATION",
         Level::High,
         Level::High,
         Flag::None,
         {R::VeryExpected, R::VeryExpected, R::Expected}},
        {"2",
         "E2",
         "All leave cancelled, one regiment",
         "2024-03-02",
         "",
         "OBSERVATION",
         Level::Medium,
         Level::Medium,
         Flag::None,
         {R::VeryExpected, R::Expected, R::Expected}},
        {"3",
         "E3",
         "Leader publicly denies intent",
         "2024-03-03",
         "A denial is expected under every hypothesis, so it carries no weight.",
         "STATEMENT",
         Level::Low,
         Level::Medium,
         Flag::None,
         {R::NoBearing, R::Expected, R::Expected}},
        {"4",
         "E4",
         "No forward fuel stockpiles seen",
         "2024-03-04",
         "An attack would need forward fuel; imagery shows none. Check the imagery date.",
         "OBSERVATION",
         Level::High,
         Level::High,
         Flag::Red,
         {R::VeryUnexpected, R::Expected, R::Expected}},
        {"5",
         "E5",
         "Reservists called up",
         "2024-03-05",
         "",
         "OBSERVATION",
         Level::Medium,
         Level::Low,
         Flag::None,
         {R::VeryExpected, R::Expected, R::Unexpected}},
    };
    // Members not assigned here keep their defaults. The result is compared in serialized form, so
    // a default that the reader fills in differently shows up as a difference if it is written
    // out.
    for (const Row& row : rows) {
        Evidence evidence;
        evidence.number = row.number;
        evidence.code = row.code;
        evidence.name = row.name;
        evidence.date = row.date;
        evidence.time = "08:00";
        evidence.notes = row.notes;
        evidence.type = row.type;
        evidence.credibility = row.credibility;
        evidence.relevance = row.relevance;
        evidence.flag = row.flag;
        for (Rating value : row.values) {
            evidence.values.push_back(static_cast<Cell>(value));
        }
        matrix.evidence.push_back(evidence);
    }
    matrix.ratingsQuestion = RatingsQuestion::Expectedness;
    Project project;
    project.classification = "UNCLASSIFIED";
    project.title = "Worked example";
    // Text, like the row numbers, and equal to the number of the last row.
    project.lastIndex = "5";
    project.matrices.push_back(matrix);
    return project;
}

TEST(Dispatcher, ExampleProjectAnswersTheWorkedExample) {
    Harness harness;
    auto first = harness.call("example_project", R"({"ignored":true})");
    ASSERT_TRUE(first->ok()) << first->error();
    // Both sides pass through serialize_project, so this compares content and cannot notice a
    // changed spelling in the JSON. The two lookups below pin spellings by hand; evidence 3,
    // counted from zero, is E4, the one row with a red flag.
    EXPECT_EQ(first->json(), serialize_project(expected_worked_example()).dump());
    const nlohmann::json answer = nlohmann::json::parse(first->json());
    EXPECT_EQ(answer["matrices"][0]["evidence"][3]["flag"], "red");
    EXPECT_EQ(answer["matrices"][0]["ratingsQuestion"], "expectedness");
    // Decoded afresh each time: the same answer again.
    EXPECT_EQ(harness.call("example_project", "{}")->json(), first->json());
}

TEST(ExampleProject, StoredStreamIsExactlyTheHandWrittenDocument) {
    const std::string document =
        read_file(std::string(VELTRANE_TEST_DATA_DIR) + "/worked_example.ach");
    // The size follows from the text: 2194 code units of two bytes each make 4388, and the two
    // bytes of the byte order mark bring it to 4390. FE FF is the mark of big-endian UTF-16.
    ASSERT_EQ(document.size(), 4390u);
    ASSERT_EQ(document.substr(0, 2), "\xFE\xFF");
    auto unpacked = gunzip_bytes(worked_example_gzip(), kMaxDecompressedSize);
    // Must hold before the result is dereferenced. The error is read only when the check fails,
    // which is when there is one.
    ASSERT_TRUE(unpacked) << format_matrix_file_error(unpacked.error());
    EXPECT_EQ(*unpacked, document);
    // Takes the compressed bytes directly and gives the text without its byte order mark. The XML
    // declaration still says UTF-16, as decoding changes the bytes and not the wording.
    auto text = decode_file_bytes(worked_example_gzip());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 2194u); // all ASCII: one byte per code unit
    EXPECT_THAT(*text, StartsWith(R"(<?xml version="1.0" encoding="UTF-16"?><ACH-MATRICES>)"));
    EXPECT_THAT(*text, ::testing::EndsWith("</MATRIX></ACH-MATRICES>"));
}

TEST(Dispatcher, SetUnsavedStoresEachValue) {
    Harness harness;
    EXPECT_TRUE(harness.state.unsaved.value.load()); // the start-up value
    // Covers storing the same value twice running as well as a change in either direction.
    for (bool value : {false, false, true, false}) {
        auto answer = harness.call("set_unsaved", nlohmann::json{{"unsaved", value}});
        EXPECT_EQ(answer->json(), "null");
        EXPECT_EQ(harness.state.unsaved.value.load(), value);
    }
}

TEST(Dispatcher, TakePendingOpenGivesThePathOnceAndLogsReadinessOnce) {
    Harness harness;
    harness.state.pending_open.path = "/home/ann/case.ach";
    ::testing::internal::CaptureStderr();
    // The first call hands over the path, leaves the slot empty and marks the page as ready. The
    // second finds nothing and must not log again, which the exact comparison of the log shows.
    auto first = harness.call("take_pending_open", R"({"x":1})");
    auto second = harness.call("take_pending_open", "{}");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first->json(), R"("/home/ann/case.ach")");
    EXPECT_EQ(second->json(), "null");
    EXPECT_EQ(log, "Veltrane: frontend ready\n");
    EXPECT_TRUE(harness.state.pending_open.ready);
    EXPECT_FALSE(harness.state.pending_open.path);
}

TEST(Dispatcher, TakePendingOpenWithoutPathAnswersNull) {
    Harness harness;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(harness.call("take_pending_open", "{}")->json(), "null");
    // Readiness is logged even when no file is waiting, since it reports on the page and not on
    // the path.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Veltrane: frontend ready\n");
}

TEST(Dispatcher, PrintPageHandsTheScriptToTheMainWindow) {
    Harness harness;
    EXPECT_EQ(harness.call("print_page", "{}")->json(), "null");
    EXPECT_THAT(harness.windows.log, ElementsAre("script main window.print()"));

    // From here the fake refuses scripts, and its own message must reach the caller unchanged.
    harness.windows.refuse.insert("script");
    EXPECT_EQ(harness.call("print_page", "{}")->error(), "the web view is gone");

    Harness without_main;
    // With no main window the command fails with a text of its own and does not try to run the
    // script, as the empty log shows.
    without_main.windows.windows.clear();
    EXPECT_EQ(without_main.call("print_page", "{}")->error(), "no main window to print");
    EXPECT_TRUE(without_main.windows.log.empty());
}

TEST(Dispatcher, ExitAppLogsOnceAndAsksForExitCodeZero) {
    Harness harness;
    ::testing::internal::CaptureStderr();
    // The code in the payload is ignored: the one recorded exit request asks for 0, not 3.
    auto answer = harness.call("exit_app", R"({"code":3})");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer->json(), "null");
    EXPECT_EQ(log, "Veltrane: exit_app\n");
    EXPECT_THAT(harness.exit.codes, ElementsAre(0));
}

TEST(Dispatcher, ShowHelpCreatesTheWindowInTheCurrentTheme) {
    Harness harness;
    // Set before the call, because the theme is handed over in the definition the window is
    // created from.
    harness.state.native_theme.set(WindowTheme::Dark);
    EXPECT_EQ(harness.call("show_help", "{}")->json(), "null");
    ASSERT_EQ(harness.windows.created.size(), 1u);
    const WindowDefinition& help = harness.windows.created[0];
    EXPECT_EQ(help.label, "help");
    EXPECT_EQ(help.page, "help.html");
    EXPECT_EQ(help.title, "Veltrane Help");
    EXPECT_EQ(std::pair(help.width, help.height), std::pair(640, 760));
    EXPECT_EQ(std::pair(help.min_width, help.min_height), std::pair(360, 320));
    EXPECT_EQ(help.theme, WindowTheme::Dark);
}

TEST(Dispatcher, ShowHelpBringsAnOpenWindowForward) {
    Harness harness;
    // An entry under this label is what makes the help window count as open, so the command must
    // reuse it.
    harness.windows.windows["help"] = {true, false, false, WindowTheme::Light};
    EXPECT_EQ(harness.call("show_help", "{}")->json(), "null");
    // The order matters: the window is restored and shown before it is given the focus.
    EXPECT_THAT(harness.windows.log, ElementsAre("unminimise help", "show help", "focus help"));
    EXPECT_TRUE(harness.windows.created.empty());
    const auto& help = harness.windows.windows["help"];
    EXPECT_FALSE(help.minimised);
    EXPECT_TRUE(help.visible);
    EXPECT_TRUE(help.focused);
}

TEST(Dispatcher, ShowHelpStopsAtTheFirstRefusal) {
    Harness harness;
    harness.windows.windows["help"] = {};
    harness.windows.refuse.insert("show");
    EXPECT_EQ(harness.call("show_help", "{}")->error(), "window request refused: show");
    // The fake logs a request before refusing it, so "show" appears. The missing "focus" proves
    // that the command stopped there.
    EXPECT_THAT(harness.windows.log, ElementsAre("unminimise help", "show help"));

    // With no help window open the command takes the other route, and a failed creation must be
    // reported too.
    Harness closed;
    closed.windows.refuse.insert("create");
    EXPECT_EQ(closed.call("show_help", "{}")->error(), "the event loop has ended");
}

TEST(Dispatcher, ShowHelpAfterCloseCreatesAFreshWindowWithTheThemeOfThatMoment) {
    Harness harness;
    harness.call("show_help", "{}");
    // Stands for the user closing the window; the next call then has to create one again.
    harness.windows.windows.erase("help");
    harness.state.native_theme.set(WindowTheme::Light);
    harness.call("show_help", "{}");
    ASSERT_EQ(harness.windows.created.size(), 2u);
    // The first window has the start-up theme and the second the one set after the close, so the
    // theme is read at each creation and not remembered from the first.
    EXPECT_EQ(harness.windows.created[0].theme, WindowTheme::FollowSystem);
    EXPECT_EQ(harness.windows.created[1].theme, WindowTheme::Light);
}

TEST(Dispatcher, AnswersThatTheJsonWriterRefusesFailWithItsMessage) {
    // A pending path that is not UTF-8 cannot be written as JSON; the call then fails rather
    // than sending broken text.
    Harness harness;
    // A byte of FF may stand in a file name on Linux but not in UTF-8. pick_open_path replaces
    // such a byte, whereas here the call fails.
    harness.state.pending_open.path = std::string("/tmp/\xff.ach");
    ::testing::internal::CaptureStderr();
    auto answer = harness.call("take_pending_open", "{}");
    ::testing::internal::GetCapturedStderr();
    // The failure must still arrive as an answer, or the caller would be left waiting.
    ASSERT_TRUE(answer->answered());
    EXPECT_FALSE(answer->ok());
    EXPECT_THAT(answer->error(), HasSubstr("UTF-8"));
}

TEST(Dispatcher, WriteTextFileWritesExactlyTheBytes) {
    testing::TempFolder folder;
    Harness harness;
    // Holds both kinds of line ending and a two-byte UTF-8 letter, so a translation of line ends
    // or a change of encoding on the way to the disk would show.
    const std::string contents = "a,b\r\n\"\xC3\xBC\",2\n";
    // The extension is accepted in any mix of letter case, and the last name goes with empty
    // contents, which are a valid export.
    for (const char* name : {"report.CSV", "report.Html", "empty.csv"}) {
        const std::string path = folder.file(name);
        const std::string body = std::string(name) == "empty.csv" ? "" : contents;
        auto answer =
            harness.call("write_text_file", nlohmann::json{{"path", path}, {"contents", body}});
        EXPECT_EQ(answer->json(), "null") << name;
        EXPECT_EQ(read_file(path), body) << name;
    }
}

TEST(Dispatcher, WriteTextFileRefusesOtherExtensionsAndWritesNothing) {
    testing::TempFolder folder;
    Harness harness;
    // Only the last extension counts, and it must be csv or html in full: "report.csv." ends in an
    // empty one, "report.csv.txt" in txt, and ".csv" is a name without any.
    for (const char* name : {"report.htm", "report", "report.csv.", ".csv", "report.csv.txt"}) {
        const std::string path = folder.file(name);
        auto answer =
            harness.call("write_text_file", nlohmann::json{{"path", path}, {"contents", "x"}});
        EXPECT_EQ(answer->error(), path + ": an export must be written as .csv or .html");
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
    // The message quotes the path exactly as sent, relative or not.
    EXPECT_EQ(harness.call("write_text_file", R"({"path":"out/../x.txt","contents":""})")->error(),
              "out/../x.txt: an export must be written as .csv or .html");
}

TEST(Dispatcher, WriteTextFilePassesOnTheWriterFailure) {
    testing::TempFolder folder;
    Harness harness;
    // The folder "missing" is not created, so the writer cannot open its file there.
    const std::string path = folder.file("missing/report.csv");
    auto answer =
        harness.call("write_text_file", nlohmann::json{{"path", path}, {"contents", "x"}});
    ASSERT_FALSE(answer->ok());
    // The message names a temporary file beside the target, not the target itself. Its ending is
    // left open by comparing the beginning only, and the command puts no words of its own in
    // front.
    EXPECT_THAT(answer->error(), StartsWith(folder.file("missing/report.csv.tmp-")));
}

} // namespace
} // namespace veltrane
