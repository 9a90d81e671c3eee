/*
 * Calls the project commands by name through a Harness, with JSON arguments as a page would send
 * them, and checks the JSON or error text that comes back. Loading and saving run against a
 * temporary folder. For scoring and carrying rows, the expected answer is computed by calling the
 * native function directly on the same example project, so these tests show that decoding the
 * arguments and writing the answer change nothing.
 */
#include "commands/example_project.hpp"
#include "commands/json_form.hpp"
#include "commands/scoring.hpp"
#include "fake_desktop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veltrane {
namespace {

using testing::Harness;
using ::testing::StartsWith;

// Goes through text to turn the ordered JSON into the plain kind, which ignores the order of keys
// when two values are compared.
nlohmann::json example_json() {
    auto project = example_project();
    EXPECT_TRUE(project) << project.error();
    return nlohmann::json::parse(serialize_project(*project).dump());
}

TEST(LoadProject, MissingFileIsAPlainIoError) {
    testing::TempFolder folder;
    Harness harness;
    auto answer = harness.call("load_project", nlohmann::json{{"path", folder.file("none.ach")}});
    EXPECT_THAT(answer->error(), StartsWith("i/o error: "));
}

TEST(SaveProject, SavedFileLoadsBackUnderThePathAsSent) {
    testing::TempFolder folder;
    Harness harness;
    const nlohmann::json project = example_json();
    // Mixed case on purpose: the extension is recognised whatever its case, and the path must come
    // back exactly as it was sent.
    for (const char* name : {"X.ACHZ", "x.Ach"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        auto saved = harness.call(
            "save_project",
            nlohmann::json{{"path", path}, {"project", project}, {"emitMarker", true}});
        EXPECT_EQ(saved->json(), "null");
        auto loaded = harness.call("load_project", nlohmann::json{{"path", path}});
        ASSERT_TRUE(loaded->ok()) << loaded->error();
        // Parsed as ordered JSON, since the plain kind sorts its keys and could not show that
        // "path" is written first.
        const auto answer = nlohmann::ordered_json::parse(loaded->json());
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer.begin().key(), "path");
        EXPECT_EQ(answer["path"], path);
        EXPECT_EQ(nlohmann::json::parse(answer["project"].dump()), project);
    }
}

TEST(SaveProject, WrongExtensionIsRefusedBeforeAnythingIsWritten) {
    testing::TempFolder folder;
    Harness harness;
    // Only the last extension counts, so the ".ach" in the middle does not help.
    const std::string path = folder.file("a.ach.bak");
    auto answer = harness.call(
        "save_project",
        nlohmann::json{{"path", path}, {"project", example_json()}, {"emitMarker", false}});
    EXPECT_EQ(answer->error(), path + ": an ACH project must be saved as .ach or .achz");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScoreMatrix, AnswersTheScoresOfTheDecodedMatrix) {
    Harness harness;
    const nlohmann::json matrix = example_json()["matrices"][0];
    auto answer = harness.call("score_matrix", nlohmann::json{{"matrix", matrix}});
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(answer->json(), score_matrix(example_project()->matrices[0])->dump());
}

TEST(ScoreMatrix, ValueCountMismatchIsTheBodysMessage) {
    Harness harness;
    nlohmann::json matrix = example_json()["matrices"][0];
    // Takes one value out of the second row, leaving fewer values than hypotheses. The same cut is
    // made below on the native matrix, and both must fail with the same words.
    matrix["evidence"][1]["values"].erase(0);
    auto answer = harness.call("score_matrix", nlohmann::json{{"matrix", matrix}});
    Matrix short_row = example_project()->matrices[0];
    short_row.evidence[1].values.erase(short_row.evidence[1].values.begin());
    EXPECT_EQ(answer->error(), score_matrix(short_row).error());
}

TEST(CarryingRows, AnIntegerThresholdIsTakenAsAFloat) {
    Harness harness;
    const nlohmann::json matrix = example_json()["matrices"][0];
    // The threshold is sent as the integer 3, while the native call below gets 3.0.
    auto answer =
        harness.call("carrying_rows", nlohmann::json{{"matrix", matrix}, {"thresholdDb", 3}});
    ASSERT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(answer->json(),
              respond_carrying_result(carrying_rows(example_project()->matrices[0], 3.0))->dump());
    // The JSON library treats 3 and 3.0 as equal numbers, so it is the comparison of texts above
    // that tells them apart.
    EXPECT_EQ(nlohmann::json::parse(answer->json())["thresholdDb"], 3.0);
}

} // namespace
} // namespace veltrane
