#include "reader_test_support.hpp"
#include "veltrane/reader.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using testing_support::element_node;
using testing_support::parse_message;
using testing_support::parse_ok;
using testing_support::text_node;

std::string in_matrix(std::string_view content) {
    return "<ACH-MATRICES><MATRIX>" + std::string(content) + "</MATRIX></ACH-MATRICES>";
}

std::string hypotheses(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "<HYPOTHESIS><NAME>H" + std::to_string(i) + "</NAME></HYPOTHESIS>";
    }
    return out;
}

Matrix only_matrix(std::string_view text) {
    Project project = parse_ok(text);
    EXPECT_EQ(project.matrices.size(), 1u);
    return project.matrices.empty() ? Matrix{} : project.matrices[0];
}

constexpr Cell kVeryUnexpected = static_cast<Cell>(Rating::VeryUnexpected);
constexpr Cell kUnexpected = static_cast<Cell>(Rating::Unexpected);
constexpr Cell kNoBearing = static_cast<Cell>(Rating::NoBearing);
constexpr Cell kExpected = static_cast<Cell>(Rating::Expected);
constexpr Cell kVeryExpected = static_cast<Cell>(Rating::VeryExpected);

TEST(MatrixReader, ReadsEveryPartOfAMatrix) {
    Matrix matrix = only_matrix(
        "<ACH-MATRICES>\n"
        "<MATRIX id=\"m\">\n"
        "  <NAME> Border build-up </NAME>\n"
        "  <SORT>score</SORT>\n"
        "  <COLOR-SCHEME>safe</COLOR-SCHEME>\n"
        "  <CUSTOM-COLORS a=\"1\"><C>red</C></CUSTOM-COLORS>\n"
        "  <COLUMN n=\"1\"><WIDTH>120</WIDTH><HINT/></COLUMN>\n"
        "  <COLUMN/>\n"
        "  <HYPOTHESIS h=\"a\"><NAME>Exercise</NAME><LABEL>x</LABEL></HYPOTHESIS>\n"
        "  <EVIDENCE e=\"1\">\n"
        "    <NUMBER>1</NUMBER><CODE>C-1</CODE><NAME> Troops </NAME><DATE>2024-01-02</DATE>\n"
        "    <TIME>10:00</TIME><LINK>http://x/?a=1&amp;b=2</LINK><NOTES>one\r\ntwo</NOTES>\n"
        "    <TYPE>HUMINT</TYPE><CREDIBILITY>low</CREDIBILITY><RELEVANCE>HIGH</RELEVANCE>\n"
        "    <FLAG>2</FLAG><VALUES>C C</VALUES><LABEL>kept</LABEL>\n"
        "  </EVIDENCE>\n"
        "  <VELTRANE v=\"1\"><RATINGS-QUESTION>expectedness</RATINGS-QUESTION><LABEL/>"
        "</VELTRANE>\n"
        "  <LABEL>matrix level</LABEL>\n"
        "</MATRIX>\n"
        "</ACH-MATRICES>");
    EXPECT_EQ(matrix.attributes, (AttrList{{"id", "m"}}));
    EXPECT_EQ(matrix.name, " Border build-up ");
    EXPECT_EQ(matrix.sort, "score");
    EXPECT_EQ(matrix.colorScheme, "safe");
    ASSERT_TRUE(matrix.customColors.has_value());
    EXPECT_EQ(*matrix.customColors,
              (RawElement{"CUSTOM-COLORS",
                          {{"a", "1"}},
                          {element_node(RawElement{"C", {}, {text_node("red")}})}}));

    ASSERT_EQ(matrix.columns.size(), 2u);
    EXPECT_EQ(matrix.columns[0].attributes, (AttrList{{"n", "1"}}));
    EXPECT_EQ(matrix.columns[0].width, "120");
    EXPECT_EQ(matrix.columns[0].extra, (std::vector<RawElement>{{"HINT", {}, {}}}));
    EXPECT_EQ(matrix.columns[1], Column{});

    ASSERT_EQ(matrix.hypotheses.size(), 1u);
    EXPECT_EQ(matrix.hypotheses[0].attributes, (AttrList{{"h", "a"}}));
    EXPECT_EQ(matrix.hypotheses[0].name, "Exercise");
    EXPECT_EQ(matrix.hypotheses[0].extra,
              (std::vector<RawElement>{{"LABEL", {}, {text_node("x")}}}));

    ASSERT_EQ(matrix.evidence.size(), 1u);
    const Evidence& row = matrix.evidence[0];
    EXPECT_EQ(row.attributes, (AttrList{{"e", "1"}}));
    EXPECT_EQ(row.number, "1");
    EXPECT_EQ(row.code, "C-1");
    EXPECT_EQ(row.name, " Troops ");
    EXPECT_EQ(row.date, "2024-01-02");
    EXPECT_EQ(row.time, "10:00");
    EXPECT_EQ(row.link, "http://x/?a=1&b=2");
    EXPECT_EQ(row.notes, "one\ntwo");
    EXPECT_EQ(row.type, "HUMINT");
    EXPECT_EQ(row.credibility, Level::Low);
    EXPECT_EQ(row.relevance, Level::High);
    EXPECT_EQ(row.flag, Flag::Blue);
    EXPECT_EQ(row.values, (std::vector<Cell>{kVeryExpected}));
    EXPECT_EQ(row.extra, (std::vector<RawElement>{{"LABEL", {}, {text_node("kept")}}}));

    EXPECT_EQ(matrix.ratingsQuestion, RatingsQuestion::Expectedness);
    EXPECT_EQ(matrix.veltraneAttributes, (AttrList{{"v", "1"}}));
    EXPECT_EQ(matrix.veltraneExtra, (std::vector<RawElement>{{"LABEL", {}, {}}}));
    EXPECT_EQ(matrix.extra, (std::vector<RawElement>{{"LABEL", {}, {text_node("matrix level")}}}));
}

TEST(MatrixReader, SelfClosingAndEmptyElementsTakeTheDefaults) {
    Matrix matrix = only_matrix("<ACH-MATRICES><MATRIX a=\"1\" b=\"2\"/></ACH-MATRICES>");
    Matrix expected;
    expected.attributes = {{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(matrix, expected);

    Matrix filled = only_matrix(in_matrix("<EVIDENCE/><EVIDENCE></EVIDENCE>"));
    ASSERT_EQ(filled.evidence.size(), 2u);
    EXPECT_EQ(filled.evidence[0], Evidence{});
    EXPECT_EQ(filled.evidence[0], filled.evidence[1]);
    EXPECT_EQ(filled.evidence[0].credibility, Level::Medium);
    EXPECT_EQ(filled.evidence[0].relevance, Level::Medium);
    EXPECT_EQ(filled.evidence[0].flag, Flag::None);
}

struct ValuesCase {
    std::string label;
    std::string content; // children of MATRIX
    std::vector<Cell> cells;
    std::string message; // empty when the matrix reads
};

void PrintTo(const ValuesCase& c, std::ostream* os) {
    *os << c.label;
}

class ValuesTest : public testing::TestWithParam<ValuesCase> {};

TEST_P(ValuesTest, ReadsTheRowOfRatings) {
    const ValuesCase& c = GetParam();
    std::string text =
        "<ACH-MATRICES><MATRIX><NAME>M</NAME>" + c.content + "</MATRIX></ACH-MATRICES>";
    if (!c.message.empty()) {
        EXPECT_EQ(parse_message(text), c.message);
        return;
    }
    Matrix matrix = only_matrix(text);
    ASSERT_EQ(matrix.evidence.size(), 1u);
    EXPECT_EQ(matrix.evidence[0].values, c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesTest,
    testing::Values(
        ValuesCase{"AbsentIsNotApplicable",
                   hypotheses(2) + "<EVIDENCE><NAME>E</NAME></EVIDENCE>",
                   {kNotApplicable, kNotApplicable},
                   ""},
        ValuesCase{"AbsentWithoutHypotheses", "<EVIDENCE/>", {}, ""},
        ValuesCase{"EmptyWithoutHypotheses", "<EVIDENCE><VALUES/></EVIDENCE>", {}, ""},
        ValuesCase{
            "EveryToken",
            hypotheses(6) + "<EVIDENCE><VALUES>I I,I,N,C,C C,NA</VALUES></EVIDENCE>",
            {kVeryUnexpected, kUnexpected, kNoBearing, kExpected, kVeryExpected, kNotApplicable},
            ""},
        ValuesCase{"PiecesAreTrimmed",
                   hypotheses(3) + "<EVIDENCE><VALUES>I I, C C ,NA</VALUES></EVIDENCE>",
                   {kVeryUnexpected, kVeryExpected, kNotApplicable},
                   ""},
        ValuesCase{"UnicodeSpaceTrimmed",
                   hypotheses(1) + "<EVIDENCE><VALUES>\xC2\xA0"
                                   "C\xE3\x80\x80\n</VALUES></EVIDENCE>",
                   {kExpected},
                   ""},
        ValuesCase{"ReferencesCDataAndCommentsJoin",
                   hypotheses(4) + "<EVIDENCE><VALUES>C&#x20;C&#44;N<!-- , -->,<![CDATA[NA]]>,"
                                   "I\r\n</VALUES></EVIDENCE>",
                   {kVeryExpected, kNoBearing, kNotApplicable, kUnexpected},
                   ""},
        ValuesCase{"HypothesesAfterRowsCount",
                   "<EVIDENCE><VALUES>N,C</VALUES></EVIDENCE>" + hypotheses(2),
                   {kNoBearing, kExpected},
                   ""},
        ValuesCase{"SelfClosingNeedsNoHypotheses",
                   hypotheses(2) + "<EVIDENCE><NAME>E</NAME><VALUES/></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": expected 2 value(s), found 0"},
        ValuesCase{"BlankNeedsNoHypotheses",
                   hypotheses(2) + "<EVIDENCE><NAME>E</NAME><VALUES> \n </VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": expected 2 value(s), found 0"},
        ValuesCase{"TooMany",
                   hypotheses(2) + "<EVIDENCE><NAME>E</NAME><VALUES>I,N,C</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": expected 2 value(s), found 3"},
        ValuesCase{"TrailingCommaIsAnEmptyToken",
                   hypotheses(3) + "<EVIDENCE><NAME>E</NAME><VALUES>I,N,</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": unknown rating token \"\""},
        ValuesCase{"SmallLetter",
                   hypotheses(1) + "<EVIDENCE><NAME>E</NAME><VALUES>i</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": unknown rating token \"i\""},
        ValuesCase{"NoInnerSpace",
                   hypotheses(1) + "<EVIDENCE><NAME>E</NAME><VALUES>II</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": unknown rating token \"II\""},
        ValuesCase{"TwoInnerSpaces",
                   hypotheses(1) + "<EVIDENCE><NAME>E</NAME><VALUES> I  I </VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": unknown rating token \"I  I\""},
        ValuesCase{"Slash",
                   hypotheses(1) + "<EVIDENCE><NAME>E</NAME><VALUES>N/A</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": unknown rating token \"N/A\""},
        // The token is reported before the count, and only the first bad piece.
        ValuesCase{"TokenBeforeCount",
                   hypotheses(2) + "<EVIDENCE><NAME>E</NAME><VALUES>I,X,Y</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \"E\": unknown rating token \"X\""},
        ValuesCase{"NamesAsHeld",
                   hypotheses(1) + "<EVIDENCE><NAME> E\t1 </NAME><VALUES>C,C</VALUES></EVIDENCE>",
                   {},
                   "matrix \"M\", evidence \" E\\t1 \": expected 1 value(s), found 2"}),
    [](const auto& info) { return info.param.label; });

// Rows of ratings in every spacing, against the rule itself: split at commas, trim, look up.
TEST(MatrixReader, ValuesReadAsTheirPiecesSay) {
    const std::vector<std::string> bits = {"I",        "C",  "N",  "A",     " ",       " ",    ",",
                                           ",",        ",",  "\t", "NA",    "I I",     "C C",  "x",
                                           "\xC2\xA0", "II", "\n", "&#32;", "<!---->", "&#44;"};
    const std::vector<std::pair<std::string, Cell>> tokens = {
        {"I I", kVeryUnexpected}, {"I", kUnexpected},     {"N", kNoBearing},
        {"C", kExpected},         {"C C", kVeryExpected}, {"NA", kNotApplicable}};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string markup;
        std::string text; // as read: references resolved, comments dropped
        const int count = std::uniform_int_distribution<int>(1, 14)(random);
        for (int i = 0; i < count; ++i) {
            const std::string& bit = bits[random() % bits.size()];
            markup += bit;
            text += bit == "&#32;" ? " " : bit == "&#44;" ? "," : bit == "<!---->" ? "" : bit;
        }
        std::vector<Cell> cells;
        std::optional<std::string> bad;
        if (!trim_white_space(text).empty()) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = text.find(',', start);
                const std::string piece(trim_white_space(std::string_view(text).substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start)));
                auto token = std::find_if(tokens.begin(), tokens.end(),
                                          [&](const auto& t) { return t.first == piece; });
                if (token == tokens.end()) {
                    bad = piece;
                    break;
                }
                cells.push_back(token->second);
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        }
        const std::string document = "<ACH-MATRICES><MATRIX><NAME>M</NAME>" +
                                     hypotheses(static_cast<int>(cells.size())) +
                                     "<EVIDENCE><NAME>E</NAME><VALUES>" + markup +
                                     "</VALUES></EVIDENCE></MATRIX></ACH-MATRICES>";
        if (bad) {
            EXPECT_EQ(parse_message(document),
                      "matrix \"M\", evidence \"E\": unknown rating token " + quoted_form(*bad))
                << markup;
        } else {
            EXPECT_EQ(only_matrix(document).evidence.at(0).values, cells) << markup;
        }
    }
}

struct GradeCase {
    std::string label;
    std::string leaves; // children of EVIDENCE
    Level credibility;
    Level relevance;
    Flag flag;
    std::string message;
};

void PrintTo(const GradeCase& c, std::ostream* os) {
    *os << c.label;
}

class GradeTest : public testing::TestWithParam<GradeCase> {};

TEST_P(GradeTest, ReadsGradesAndFlag) {
    const GradeCase& c = GetParam();
    std::string text = in_matrix("<EVIDENCE>" + c.leaves + "</EVIDENCE>");
    if (!c.message.empty()) {
        EXPECT_EQ(parse_message(text), c.message);
        return;
    }
    Matrix matrix = only_matrix(text);
    ASSERT_EQ(matrix.evidence.size(), 1u);
    EXPECT_EQ(matrix.evidence[0].credibility, c.credibility);
    EXPECT_EQ(matrix.evidence[0].relevance, c.relevance);
    EXPECT_EQ(matrix.evidence[0].flag, c.flag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GradeTest,
    testing::Values(
        GradeCase{"TrimmedAnyCase",
                  "<CREDIBILITY> high </CREDIBILITY><RELEVANCE>\nLoW\t</RELEVANCE><FLAG> 2 </FLAG>",
                  Level::High, Level::Low, Flag::Blue, ""},
        GradeCase{"BlankIsMedium", "<CREDIBILITY>   </CREDIBILITY><RELEVANCE/><FLAG/>",
                  Level::Medium, Level::Medium, Flag::None, ""},
        GradeCase{"RedFlagWithLineFeed", "<FLAG>1\n</FLAG>", Level::Medium, Level::Medium,
                  Flag::Red, ""},
        GradeCase{"TwoWords",
                  "<CREDIBILITY> VERY HIGH </CREDIBILITY>",
                  {},
                  {},
                  {},
                  "format error: <EVIDENCE>: <CREDIBILITY> has unknown value \"VERY HIGH\""},
        GradeCase{"ShortWord",
                  "<RELEVANCE>MED</RELEVANCE>",
                  {},
                  {},
                  {},
                  "format error: <EVIDENCE>: <RELEVANCE> has unknown value \"MED\""},
        GradeCase{"FlagUntrimmedInMessage",
                  "<FLAG>4 </FLAG>",
                  {},
                  {},
                  {},
                  "format error: <EVIDENCE>: <FLAG> has unknown value \"4 \""},
        // Grades and the flag are checked in the order they stand.
        GradeCase{"FlagFirst",
                  "<FLAG>x</FLAG><CREDIBILITY>y</CREDIBILITY>",
                  {},
                  {},
                  {},
                  "format error: <EVIDENCE>: <FLAG> has unknown value \"x\""},
        GradeCase{"CredibilityFirst",
                  "<CREDIBILITY>y</CREDIBILITY><FLAG>x</FLAG>",
                  {},
                  {},
                  {},
                  "format error: <EVIDENCE>: <CREDIBILITY> has unknown value \"y\""}),
    [](const auto& info) { return info.param.label; });

struct RatingsQuestionCase {
    std::string label;
    std::string veltrane;
    RatingsQuestion question;
    std::string message;
};

void PrintTo(const RatingsQuestionCase& c, std::ostream* os) {
    *os << c.label;
}

class RatingsQuestionTest : public testing::TestWithParam<RatingsQuestionCase> {};

TEST_P(RatingsQuestionTest, ReadsTheQuestion) {
    const RatingsQuestionCase& c = GetParam();
    std::string text = in_matrix(c.veltrane);
    if (!c.message.empty()) {
        EXPECT_EQ(parse_message(text), c.message);
        return;
    }
    Matrix matrix = only_matrix(text);
    EXPECT_EQ(matrix.ratingsQuestion, c.question);
    EXPECT_EQ(matrix.veltraneAttributes, (AttrList{{"k", "v"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RatingsQuestionTest,
    testing::Values(
        RatingsQuestionCase{
            "Trimmed",
            "<VELTRANE k='v'><RATINGS-QUESTION> expectedness\n</RATINGS-QUESTION></VELTRANE>",
            RatingsQuestion::Expectedness, ""},
        RatingsQuestionCase{"Blank",
                            "<VELTRANE k='v'><RATINGS-QUESTION> </RATINGS-QUESTION></VELTRANE>",
                            RatingsQuestion::LegacyConsistency, ""},
        RatingsQuestionCase{"Absent", "<VELTRANE k='v'><OTHER/></VELTRANE>",
                            RatingsQuestion::LegacyConsistency, ""},
        RatingsQuestionCase{"SelfClosing", "<VELTRANE k='v'/>", RatingsQuestion::LegacyConsistency,
                            ""},
        RatingsQuestionCase{
            "CapitalLetter",
            "<VELTRANE><RATINGS-QUESTION> Expectedness </RATINGS-QUESTION></VELTRANE>",
            {},
            "format error: <RATINGS-QUESTION> has unknown value \"Expectedness\""}),
    [](const auto& info) { return info.param.label; });

struct MatrixErrorCase {
    std::string label;
    std::string content; // children of MATRIX
    std::string message;
};

void PrintTo(const MatrixErrorCase& c, std::ostream* os) {
    *os << c.label;
}

class MatrixErrorTest : public testing::TestWithParam<MatrixErrorCase> {};

TEST_P(MatrixErrorTest, GivesTheMessage) {
    EXPECT_EQ(parse_message(in_matrix(GetParam().content)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Repeats, MatrixErrorTest,
    testing::Values(
        MatrixErrorCase{"SecondName", "<NAME>a</NAME><NAME/>",
                        "format error: <MATRIX> has more than one <NAME> child"},
        MatrixErrorCase{"SecondSort", "<SORT/><SORT/>",
                        "format error: <MATRIX> has more than one <SORT> child"},
        MatrixErrorCase{"SecondColorScheme", "<COLOR-SCHEME/><COLOR-SCHEME/>",
                        "format error: <MATRIX> has more than one <COLOR-SCHEME> child"},
        MatrixErrorCase{"SecondNameWithAttribute", "<NAME>a</NAME><NAME x='1'>b</NAME>",
                        "format error: attributes on leaf element <NAME> are not part of the "
                        "format"},
        MatrixErrorCase{"SecondMalformedCustomColors",
                        "<CUSTOM-COLORS/><CUSTOM-COLORS a='1' a='2'><open></CUSTOM-COLORS>",
                        "format error: <MATRIX> has more than one <CUSTOM-COLORS> child"},
        MatrixErrorCase{"SecondSelfClosingVeltrane", "<VELTRANE></VELTRANE><VELTRANE/>",
                        "format error: <MATRIX> has more than one <VELTRANE> child"},
        MatrixErrorCase{"SecondWidth", "<COLUMN><WIDTH>1</WIDTH><WIDTH>2</WIDTH></COLUMN>",
                        "format error: <COLUMN> has more than one <WIDTH> child"},
        MatrixErrorCase{"SecondHypothesisName", "<HYPOTHESIS><NAME/><NAME/></HYPOTHESIS>",
                        "format error: <HYPOTHESIS> has more than one <NAME> child"},
        MatrixErrorCase{"SecondRatingsQuestion",
                        "<VELTRANE><RATINGS-QUESTION/><RATINGS-QUESTION/></VELTRANE>",
                        "format error: <VELTRANE> has more than one <RATINGS-QUESTION> child"},
        // In a row the repeat is found before the second copy is read.
        MatrixErrorCase{"SecondNotesWithAttribute",
                        "<EVIDENCE><NOTES>a</NOTES><NOTES x='1'>b</NOTES></EVIDENCE>",
                        "format error: <EVIDENCE> has more than one <NOTES> child"},
        MatrixErrorCase{"SecondValues", "<EVIDENCE><VALUES/><VALUES>N</VALUES></EVIDENCE>",
                        "format error: <EVIDENCE> has more than one <VALUES> child"}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    Structure, MatrixErrorTest,
    testing::Values(
        MatrixErrorCase{"TextInMatrix", "x",
                        "format error: unexpected text directly inside <MATRIX>"},
        MatrixErrorCase{"TextInColumn", "<COLUMN>x</COLUMN>",
                        "format error: unexpected text directly inside <COLUMN>"},
        MatrixErrorCase{"CDataInHypothesis", "<HYPOTHESIS><![CDATA[]]></HYPOTHESIS>",
                        "format error: unexpected character data directly inside <HYPOTHESIS>"},
        MatrixErrorCase{"ReferenceInEvidence", "<EVIDENCE>&amp;</EVIDENCE>",
                        "format error: unexpected character data directly inside <EVIDENCE>"},
        MatrixErrorCase{"TextInVeltrane", "<VELTRANE>x</VELTRANE>",
                        "format error: unexpected text directly inside <VELTRANE>"},
        MatrixErrorCase{"ElementInValues", "<EVIDENCE><VALUES><N/></VALUES></EVIDENCE>",
                        "format error: element <N> inside leaf element <VALUES>"},
        MatrixErrorCase{"RepeatedAttributeOnEvidence", "<EVIDENCE a='1' a='1'/>",
                        "xml error: repeated attribute a at line 1, column 39"}),
    [](const auto& info) { return info.param.label; });

TEST(MatrixReader, ErrorsWhileReadingComeBeforeValueErrors) {
    // The first row's bad token waits for the end of MATRIX; the second row's flag does not.
    EXPECT_EQ(parse_message(in_matrix("<EVIDENCE><VALUES>bad</VALUES></EVIDENCE>"
                                      "<EVIDENCE><FLAG>9</FLAG></EVIDENCE>")),
              "format error: <EVIDENCE>: <FLAG> has unknown value \"9\"");
    // Rows' values are then checked in row order.
    EXPECT_EQ(parse_message(in_matrix("<NAME>M</NAME>" + hypotheses(1) +
                                      "<EVIDENCE><NAME>A</NAME><VALUES>C,C</VALUES></EVIDENCE>"
                                      "<EVIDENCE><NAME>B</NAME><VALUES>bad</VALUES></EVIDENCE>")),
              "matrix \"M\", evidence \"A\": expected 1 value(s), found 2");
    // The first row with a bad token is the one reported, also before a later row's wrong count.
    EXPECT_EQ(parse_message(in_matrix("<NAME>M</NAME>" + hypotheses(1) +
                                      "<EVIDENCE><NAME>A</NAME><VALUES>C</VALUES></EVIDENCE>"
                                      "<EVIDENCE><NAME>B</NAME><VALUES>N,x</VALUES></EVIDENCE>"
                                      "<EVIDENCE><NAME>C</NAME><VALUES>y</VALUES></EVIDENCE>"
                                      "<EVIDENCE><NAME>D</NAME><VALUES>C,C</VALUES></EVIDENCE>")),
              "matrix \"M\", evidence \"B\": unknown rating token \"x\"");
    // The messages name the matrix and the row as they stand once read, wherever NAME stood.
    EXPECT_EQ(parse_message(in_matrix("<EVIDENCE><VALUES>C, x </VALUES><NAME>late</NAME></EVIDENCE>"
                                      "<NAME>M2</NAME>")),
              "matrix \"M2\", evidence \"late\": unknown rating token \"x\"");
    // The error of a later matrix is reached only when the earlier one reads.
    EXPECT_EQ(parse_message("<ACH-MATRICES><MATRIX><NAME>first</NAME>" + hypotheses(1) +
                            "<EVIDENCE/></MATRIX><MATRIX><NAME>second\n</NAME><EVIDENCE>"
                            "<NAME>r</NAME><VALUES>C</VALUES></EVIDENCE></MATRIX></ACH-MATRICES>"),
              "matrix \"second\\n\", evidence \"r\": expected 0 value(s), found 1");
}

// Row texts of every length, spread over many rows so that they fill several of the reader's
// chunks, read back exactly; the rows, moved or copied out of their project, keep them after the
// project and every other row are gone.
TEST(MatrixReader, RowTextsOfEveryLengthOutliveTheirProjectAndEachOther) {
    std::vector<std::string> texts;
    for (std::size_t length : {1, 7, 8, 30, 2047, 2048, 2049, 6000}) {
        for (char c : {'a', 'z'}) {
            texts.push_back(std::string(length, c));
        }
    }
    std::string content = hypotheses(1);
    constexpr int kRows = 60;
    for (int r = 0; r < kRows; ++r) {
        const std::string& text = texts[static_cast<std::size_t>(r) % texts.size()];
        // The notes hold a reference, so that they are built rather than viewed in the document.
        content += "<EVIDENCE><NAME>" + text + "</NAME><NOTES>" + text +
                   "&amp;</NOTES><VALUES>C</VALUES></EVIDENCE>";
    }
    std::vector<Evidence> moved;
    std::vector<Evidence> copied;
    {
        Project project = parse_ok(in_matrix(content));
        ASSERT_EQ(project.matrices.size(), 1u);
        std::vector<Evidence>& rows = project.matrices[0].evidence;
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
        for (int r = 0; r < kRows; r += 3) {
            moved.push_back(std::move(rows[static_cast<std::size_t>(r)]));
            copied.push_back(rows[static_cast<std::size_t>(r) + 1]);
        }
    }
    for (std::size_t i = 0; i < moved.size(); ++i) {
        const std::string& first = texts[(i * 3) % texts.size()];
        const std::string& second = texts[(i * 3 + 1) % texts.size()];
        EXPECT_EQ(moved[i].name, first) << i;
        EXPECT_EQ(moved[i].notes, first + "&") << i;
        EXPECT_EQ(copied[i].name, second) << i;
        EXPECT_EQ(copied[i].notes, second + "&") << i;
    }
}

} // namespace
} // namespace veltrane
