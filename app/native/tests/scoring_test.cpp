/*
 * Pins down the JSON answers of score_matrix and carrying_rows and checks the latter against a
 * slow reference. Tests build a Matrix from short rows with matrix_of, run a command and mostly
 * compare its answer as text, so key order, digits and the sign of zero count too. carrying_rows
 * tells, for each evidence row, who leads and by how much once that row is left out;
 * plain_carrying_rows gets this by scoring each reduced matrix afresh, and the random trials
 * require both to agree. The expected texts rest on the likelihoods and grade weights, so changing
 * those changes them.
 */
#include "commands/scoring.hpp"
#include "veltrane/score.hpp"
#include "veltrane/score_input.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace veltrane {
namespace {

// By the expected scores below, at Medium grades VU, U, N, C and CC add about -13.01, -6.02,
// -3.01, -1.25 and -0.22 dB to a hypothesis, and NA adds nothing. The legacy score counts VU as
// -2, U as -1 and the rest as 0.
constexpr Cell VU = 0; // very unexpected
constexpr Cell U = 1;  // unexpected
constexpr Cell N = 2;  // no bearing
constexpr Cell C = 3;  // expected
constexpr Cell CC = 4; // very expected
constexpr Cell NA = kNotApplicable;

// Two Medium grades give a row weight 1. The expected scores show High with High as 2, Low with
// Low as 0.5, High with Medium as the square root of 2, and Low with High as 1 again.
constexpr Level Lo = Level::Low;
constexpr Level Me = Level::Medium;
constexpr Level Hi = Level::High;

// Filled by position in nested braces: {{VU, CC}, Hi, Hi} gives the values, then credibility, then
// relevance, so the order of the fields matters to every table below.
struct Row {
    std::vector<Cell> values;
    Level credibility = Me;
    Level relevance = Me;
};

// Names the rows from E1 while the answers count them from 0. Row lengths are not compared with
// the hypothesis count, which lets a test build a matrix that must be refused.
Matrix matrix_of(std::size_t hypotheses, const std::vector<Row>& rows, std::string name = "M") {
    Matrix matrix;
    matrix.name = std::move(name);
    matrix.hypotheses.resize(hypotheses);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Evidence evidence;
        evidence.name = "E" + std::to_string(r + 1);
        evidence.values = rows[r].values;
        evidence.credibility = rows[r].credibility;
        evidence.relevance = rows[r].relevance;
        matrix.evidence.push_back(std::move(evidence));
    }
    return matrix;
}

// Folds an error into the same text as an answer, so one comparison covers both and a failed test
// shows the message.
std::string answer_text(const CommandResult& result) {
    return result.has_value() ? result->dump() : "error: " + result.error();
}

TEST(ScoreMatrix, AnswersEveryScoreInItsJsonForm) {
    struct Case {
        const char* name;
        Matrix matrix;
        const char* json;
    };
    // Where weight and classic score disagree, hypothesis 0 gets -6.02 - 0.22 - 0.22 = about -6.47
    // and hypothesis 1 gets 3 * -3.01 = -9.03, so 0 leads; the legacy scores are -1 and 0, so 1
    // leads there and both are marked. Relative scores are differences from the best.
    // Diagnosticity is the highest minus the lowest rating score in a row, before weighting: VU
    // with CC gives 12.79 at Medium and at High grades alike.
    const Case cases[] = {
        {"no hypotheses", matrix_of(0, {{{}}, {{}, Hi, Hi}}),
         R"({"absolute":[],"relative":[],"legacy":[],"legacyWeighted":[],)"
         R"("diagnosticity":[0.0,0.0],"order":[],"disagreement":[]})"},
        {"no evidence", matrix_of(3, {}),
         R"({"absolute":[0.0,0.0,0.0],"relative":[0.0,0.0,0.0],"legacy":[0,0,0],)"
         R"("legacyWeighted":[-0.0,-0.0,-0.0],"diagnosticity":[],"order":[0,1,2],)"
         R"("disagreement":[false,false,false]})"},
        {"one medium row", matrix_of(2, {{{VU, CC}}}),
         R"({"absolute":[-13.010299956639813,-0.22276394711152253],)"
         R"("relative":[-12.78753600952829,0.0],"legacy":[-2,0],"legacyWeighted":[-2.0,-0.0],)"
         R"("diagnosticity":[12.78753600952829],"order":[1,0],"disagreement":[false,false]})"},
        {"grades change the weighted scores only", matrix_of(2, {{{VU, CC}, Hi, Hi}}),
         R"({"absolute":[-26.020599913279625,-0.44552789422304506],)"
         R"("relative":[-25.57507201905658,0.0],"legacy":[-2,0],"legacyWeighted":[-4.0,-0.0],)"
         R"("diagnosticity":[12.78753600952829],"order":[1,0],"disagreement":[false,false]})"},
        {"weight and classic score disagree", matrix_of(2, {{{U, N}}, {{CC, N}}, {{CC, N}}}),
         R"({"absolute":[-6.4661278075026685,-9.030899869919436],)"
         R"("relative":[0.0,-2.5647720624167674],"legacy":[-1,0],"legacyWeighted":[-1.0,-0.0],)"
         R"("diagnosticity":[3.010299956639812,2.7875360095282895,2.7875360095282895],)"
         R"("order":[0,1],"disagreement":[true,true]})"},
        {"all not applicable", matrix_of(3, {{{NA, NA, NA}, Hi, Lo}, {{NA, NA, NA}}}),
         R"({"absolute":[0.0,0.0,0.0],"relative":[0.0,0.0,0.0],"legacy":[0,0,0],)"
         R"("legacyWeighted":[-0.0,-0.0,-0.0],"diagnosticity":[0.0,0.0],"order":[0,1,2],)"
         R"("disagreement":[false,false,false]})"},
        {"ties keep hypothesis order and never disagree", matrix_of(3, {{{C, U, C}}}),
         R"({"absolute":[-1.2493873660829993,-6.020599913279624,-1.2493873660829993],)"
         R"("relative":[0.0,-4.771212547196625,0.0],"legacy":[0,-1,0],)"
         R"("legacyWeighted":[-0.0,-1.0,-0.0],"diagnosticity":[4.771212547196625],)"
         R"("order":[0,2,1],"disagreement":[false,false,false]})"},
        {"diagnosticity ignores unrated cells and the grades",
         matrix_of(3, {{{NA, C, NA}, Hi, Hi}, {{N, N, N}, Lo, Lo}, {{NA, VU, CC}, Lo, Hi}}),
         R"({"absolute":[-1.505149978319906,-17.014224667125717,-1.7279139254314286],)"
         R"("relative":[0.0,-15.50907468880581,-0.2227639471115226],"legacy":[0,-2,0],)"
         R"("legacyWeighted":[-0.0,-2.0,-0.0],"diagnosticity":[0.0,0.0,12.78753600952829],)"
         R"("order":[0,2,1],"disagreement":[false,false,false]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer_text(score_matrix(c.matrix)), c.json) << c.name;
    }
}

TEST(ScoreMatrix, OrdersBestFirst) {
    // Relative scores -1.76, 0, -3.01, -1.76 in decibans (rows chosen to give them).
    const Matrix matrix = matrix_of(4, {{{C, CC, N, C}}});
    const CommandResult result = score_matrix(matrix);
    ASSERT_TRUE(result.has_value());
    // The absolute scores are about -1.25, -0.22, -3.01 and -1.25, so 1 comes first and 2 last.
    // Hypotheses 0 and 3 tie and stay in index order.
    EXPECT_EQ(nlohmann::json::parse(result->text())["order"].dump(), "[1,0,3,2]");
}

// A score whose shortest text has one digit fewer than the JSON library would write
// (-5.0133990973466656).
TEST(ScoreMatrix, WritesScoresInTheirShortestForm) {
    // Hypothesis 1 gets 1.41421 * -6.021 - 1.249 - 2 * 0.223, about -10.21, while legacyWeighted
    // shows the same weight as -1.414.
    const Matrix matrix = matrix_of(2, {{{C, U}, Hi, Me}, {{VU, C}}, {{CC, CC}, Hi, Hi}});
    const CommandResult result = score_matrix(matrix);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text(), R"({"absolute":[-15.222728408635033,-10.209329311288368],)"
                              R"("relative":[-5.013399097346666,0.0],"legacy":[-2,-1],)"
                              R"("legacyWeighted":[-2.0,-1.414],)"
                              R"("diagnosticity":[4.771212547196625,11.760912590556813,0.0],)"
                              R"("order":[1,0],"disagreement":[false,false]})");
}

TEST(ScoreMatrix, RefusesARowOfTheWrongLength) {
    struct Case {
        Matrix matrix;
        const char* message;
    };
    // In the second matrix both rows have the wrong length and the first one is named. Both
    // commands must refuse with the same words.
    const Case cases[] = {
        {matrix_of(2, {{{VU, CC}}, {{VU}}}, "Border build-up"),
         "matrix \"Border build-up\", evidence \"E2\": expected 2 value(s), found 1"},
        {matrix_of(2, {{{VU}}, {{VU, CC, N}}}),
         "matrix \"M\", evidence \"E1\": expected 2 value(s), found 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer_text(score_matrix(c.matrix)), std::string("error: ") + c.message);
        EXPECT_EQ(answer_text(respond_carrying_result(carrying_rows(c.matrix, 3.0))),
                  std::string("error: ") + c.message);
    }
}

TEST(CarryingRows, ReportsTheLeaderAndLeadWithoutEachRow) {
    // Hypothesis 0 leads by 3.01 from row 0 plus 2.79 * 0.5 = 1.39 from row 1. Leaving out row 0
    // leaves 1.39, leaving out row 1 leaves 3.01, and row 2 favours neither, so without it the
    // lead stays 4.40.
    const std::vector<Row> three_rows = {{{N, U}}, {{CC, N}, Lo, Lo}, {{N, N}}};
    struct Case {
        const char* name;
        Matrix matrix;
        double threshold;
        const char* json;
    };
    // With fewer than two hypotheses there is no rival: no row is listed, even at 1e308, and
    // smallestMargin is null. Without the only row both hypotheses tie at 0 and the lead falls to
    // index 0; the whole matrix had 1 in front, hence the flip. Among equal margins smallestMargin
    // names the first row. A NaN threshold compares false with every margin, which leaves only
    // flips.
    const Case cases[] = {
        {"no evidence", matrix_of(2, {}), 3.0,
         R"({"thresholdDb":3.0,"all":[],"rows":[],"smallestMargin":null})"},
        {"no hypotheses", matrix_of(0, {{{}}, {{}}}), 3.0,
         R"({"thresholdDb":3.0,"all":[{"row":0,"leader":null,"margin":0.0,"flips":false},)"
         R"({"row":1,"leader":null,"margin":0.0,"flips":false}],"rows":[],"smallestMargin":null})"},
        {"one hypothesis", matrix_of(1, {{{VU}}, {{CC}}}), 1e308,
         R"({"thresholdDb":1e+308,"all":[{"row":0,"leader":0,"margin":0.0,"flips":false},)"
         R"({"row":1,"leader":0,"margin":0.0,"flips":false}],"rows":[],"smallestMargin":null})"},
        {"the only row flips the leader", matrix_of(2, {{{VU, CC}}}), 3.0,
         R"({"thresholdDb":3.0,"all":[{"row":0,"leader":0,"margin":0.0,"flips":true}],)"
         R"("rows":[{"row":0,"leader":0,"margin":0.0,"flips":true}],"smallestMargin":[0,0.0]})"},
        {"three equal rows", matrix_of(2, {{{VU, CC}}, {{VU, CC}}, {{VU, CC}}}), 3.0,
         R"({"thresholdDb":3.0,"all":[{"row":0,"leader":1,"margin":25.57507201905658,"flips":false},)"
         R"({"row":1,"leader":1,"margin":25.57507201905658,"flips":false},)"
         R"({"row":2,"leader":1,"margin":25.57507201905658,"flips":false}],)"
         R"("rows":[],"smallestMargin":[0,25.57507201905658]})"},
        {"a small lead", matrix_of(2, three_rows), 3.0,
         R"({"thresholdDb":3.0,"all":[{"row":0,"leader":0,"margin":1.3937680047641448,"flips":false},)"
         R"({"row":1,"leader":0,"margin":3.0102999566398116,"flips":false},)"
         R"({"row":2,"leader":0,"margin":4.404067961403957,"flips":false}],)"
         R"("rows":[{"row":0,"leader":0,"margin":1.3937680047641448,"flips":false}],)"
         R"("smallestMargin":[0,1.3937680047641448]})"},
        {"a margin equal to the threshold is not decisive", matrix_of(2, three_rows),
         3.0102999566398116,
         R"({"thresholdDb":3.0102999566398116,"all":[{"row":0,"leader":0,"margin":1.3937680047641448,"flips":false},)"
         R"({"row":1,"leader":0,"margin":3.0102999566398116,"flips":false},)"
         R"({"row":2,"leader":0,"margin":4.404067961403957,"flips":false}],)"
         R"("rows":[{"row":0,"leader":0,"margin":1.3937680047641448,"flips":false}],)"
         R"("smallestMargin":[0,1.3937680047641448]})"},
        {"every cell not applicable", matrix_of(3, {{{NA, NA, NA}}, {{NA, NA, NA}, Hi, Hi}}), 3.0,
         R"({"thresholdDb":3.0,"all":[{"row":0,"leader":0,"margin":0.0,"flips":false},)"
         R"({"row":1,"leader":0,"margin":0.0,"flips":false}],)"
         R"("rows":[{"row":0,"leader":0,"margin":0.0,"flips":false},)"
         R"({"row":1,"leader":0,"margin":0.0,"flips":false}],"smallestMargin":[0,0.0]})"},
        {"a threshold that is not a number lists only flips", matrix_of(2, {{{VU, CC}}, {{CC, N}}}),
         std::numeric_limits<double>::quiet_NaN(),
         R"({"thresholdDb":null,"all":[{"row":0,"leader":0,"margin":2.7875360095282895,"flips":true},)"
         R"({"row":1,"leader":1,"margin":12.78753600952829,"flips":false}],)"
         R"("rows":[{"row":0,"leader":0,"margin":2.7875360095282895,"flips":true}],)"
         R"("smallestMargin":[0,2.7875360095282895]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer_text(respond_carrying_result(carrying_rows(c.matrix, c.threshold))),
                  c.json)
            << c.name;
    }
}

// Which rows a threshold makes decisive, by row number.
std::vector<std::size_t> decisive_rows(const Matrix& matrix, double threshold) {
    const Expected<CarryingResult, std::string> result = carrying_rows(matrix, threshold);
    std::vector<std::size_t> rows;
    // An error comes back as an empty list. The cases below all expect at least row 0, so it
    // cannot pass for a right answer there.
    if (result.has_value()) {
        for (const CarryingRow& row : result->rows) {
            rows.push_back(row.row);
        }
    }
    return rows;
}

TEST(CarryingRows, ThresholdDecidesWhichRowsAreListed) {
    // Without row 0 hypothesis 0 leads by 15.8 dB; without rows 1, 2, 3 hypothesis 1 keeps the
    // lead by 12.8, 22.6 and 9.8 dB.
    const Matrix matrix = matrix_of(2, {{{VU, CC}, Hi, Hi}, {{N, U}}, {{CC, VU}}, {{N, N}}});
    struct Case {
        double threshold;
        std::vector<std::size_t> rows;
    };
    // Row 0 is listed at every threshold because leaving it out flips the leader, even at 13,
    // where its margin of 15.8 is larger. 9.777 is level with the margin of row 3, which is
    // therefore first listed at 10; 13 adds row 1 with 12.8, and 30 adds row 2 with 22.6.
    const Case cases[] = {
        {-1e308, {0}},  {0.0, {0}},        {3.0, {0}},           {9.77723605288848, {0}},
        {10.0, {0, 3}}, {13.0, {0, 1, 3}}, {30.0, {0, 1, 2, 3}}, {1e308, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decisive_rows(matrix, c.threshold), c.rows) << c.threshold;
    }
}

TEST(CarryingRows, UnratedRowNeverFlipsAndKeepsTheWholeMargin) {
    const Matrix matrix = matrix_of(3, {{{VU, C, N}}, {{NA, NA, NA}, Hi, Hi}, {{N, CC, U}}});
    const Expected<CarryingResult, std::string> result = carrying_rows(matrix, 3.0);
    ASSERT_TRUE(result.has_value());
    const ScoreInput input = score_input_from_matrix(matrix).value();
    EXPECT_FALSE(result->all[1].flips);
    // Compared for exact equality: a row without ratings must leave the lead, about 7.56 dB of
    // hypothesis 1 over 2, unchanged to the last bit.
    EXPECT_EQ(result->all[1].margin, lead_margin(score(input, LIKELIHOODS)));
}

// The plain algorithm: copy the other rows, score them afresh, compare with the whole leader.
CarryingResult plain_carrying_rows(const Matrix& matrix, double threshold) {
    const ScoreInput input = score_input_from_matrix(matrix).value();
    const std::size_t count = input.hypothesis_count;
    const std::optional<std::size_t> whole = leading_hypothesis(score(input, LIKELIHOODS));
    CarryingResult result;
    result.thresholdDb = threshold;
    for (std::size_t r = 0; r < input.rows.size(); ++r) {
        // The count goes along explicitly: when the matrix has one row, the reduced input has no
        // rows left to tell how many hypotheses there are.
        ScoreInput reduced{{}, count};
        // The other rows keep their order, since floating-point sums can differ in the last bit
        // when the order changes.
        for (std::size_t i = 0; i < input.rows.size(); ++i) {
            if (i != r) {
                reduced.rows.push_back(input.rows[i]);
            }
        }
        const std::vector<double> s = score(reduced, LIKELIHOODS);
        const CarryingRow row{r, leading_hypothesis(s), lead_margin(s),
                              leading_hypothesis(s) != whole};
        result.all.push_back(row);
        // A flip is listed whatever its margin. The strict comparison keeps out a margin equal to
        // the threshold, and any margin when the threshold is NaN.
        if (row.flips || (count >= 2 && threshold > row.margin)) {
            result.rows.push_back(row);
        }
        // Strictly less, so the first of several equal margins stays.
        if (count >= 2 && (!result.smallestMargin || row.margin < result.smallestMargin->second)) {
            result.smallestMargin = std::pair{r, row.margin};
        }
    }
    return result;
}

TEST(CarryingRows, MatchesRescoringEachReducedMatrix) {
    // Few distinct ratings make ties and near-ties, where the last bit decides the leader.
    std::mt19937 random(7);
    const Cell palette[] = {VU, CC, N, NA};
    for (std::size_t trial = 0; trial < 60; ++trial) {
        // Gives 0 to 5 hypotheses and 1 to 23 rows. As 6 and 23 share no factor, no pair of sizes
        // comes twice in 60 trials.
        const std::size_t hypotheses = trial % 6;
        const std::size_t rows = 1 + trial % 23;
        std::vector<Row> cells;
        for (std::size_t r = 0; r < rows; ++r) {
            // Draws inside braces are made from left to right; with the fixed seed and plain
            // remainders this gives the same matrices on every run.
            Row row{{}, static_cast<Level>(random() % 3), static_cast<Level>(random() % 3)};
            for (std::size_t h = 0; h < hypotheses; ++h) {
                row.values.push_back(palette[random() % 4]);
            }
            cells.push_back(std::move(row));
        }
        const Matrix matrix = matrix_of(hypotheses, cells);
        const double threshold = static_cast<double>(random() % 20);
        const CommandResult fast = respond_carrying_result(carrying_rows(matrix, threshold));
        const CommandResult plain = respond_carrying_result(plain_carrying_rows(matrix, threshold));
        EXPECT_EQ(answer_text(fast), answer_text(plain)) << "trial " << trial;
    }
}

} // namespace
} // namespace veltrane
