#include "reader_test_support.hpp"
#include "veltrane/limits.hpp"
#include "veltrane/reader.hpp"
#include "veltrane/writer.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using testing_support::parse_ok;

// Two matrices (three hypotheses after two rows, one without VALUES; two hypotheses and one row),
// a root attribute and a kept element holding an attribute, a text and an element: 2 matrices; in
// one matrix at most 3 hypotheses, 2 rows and 2 x 3 = 6 cells; in all 3 rows and 8 cells; 5
// attributes and kept items.
const std::string kDocument =
    "<ACH-MATRICES a=\"1\">"
    "<MATRIX><NAME>M1</NAME>"
    "<EVIDENCE><NAME>E1</NAME><VALUES>C,I,N</VALUES></EVIDENCE><EVIDENCE/>"
    "<HYPOTHESIS><NAME>H1</NAME></HYPOTHESIS><HYPOTHESIS><NAME>H2</NAME></HYPOTHESIS>"
    "<HYPOTHESIS><NAME>H3</NAME></HYPOTHESIS></MATRIX>"
    "<MATRIX><NAME>M2</NAME><HYPOTHESIS><NAME>H1</NAME></HYPOTHESIS>"
    "<HYPOTHESIS><NAME>H2</NAME></HYPOTHESIS>"
    "<EVIDENCE><VALUES>C,C</VALUES></EVIDENCE></MATRIX>"
    "<KEPT b=\"2\">text<INNER/></KEPT>"
    "</ACH-MATRICES>";

struct LimitCase {
    const char* label;
    ProjectLimits limits;
    std::optional<std::string> passed; // LimitPassed::text(), or none when the project fits
};

const std::vector<LimitCase> kCases = {
    {"no limits", {}, std::nullopt},
    {"matrices at the limit", {.matrices = 2}, std::nullopt},
    {"matrices over", {.matrices = 1}, "more than 1 matrices"},
    {"hypotheses count per matrix", {.hypotheses = 3}, std::nullopt},
    {"hypotheses over", {.hypotheses = 2}, "more than 2 hypotheses in one matrix"},
    {"rows in one matrix at the limit", {.rows = 2}, std::nullopt},
    {"rows in one matrix over", {.rows = 1}, "more than 1 evidence rows in one matrix"},
    {"rows in all at the limit", {.total_rows = 3}, std::nullopt},
    {"rows in all over", {.total_rows = 2}, "more than 2 evidence rows"},
    {"cells in one matrix at the limit, rows without VALUES included", {.cells = 6}, std::nullopt},
    {"cells in one matrix over", {.cells = 5}, "more than 5 rating cells in one matrix"},
    {"cells in all at the limit", {.total_cells = 8}, std::nullopt},
    {"cells in all over", {.total_cells = 7}, "more than 7 rating cells"},
    {"attributes and kept items at the limit", {.kept = 5}, std::nullopt},
    {"attributes and kept items over", {.kept = 4}, "more than 4 attributes and kept elements"},
};

std::optional<std::string> text_of(const std::optional<LimitPassed>& passed) {
    return passed ? std::optional<std::string>(passed->text()) : std::nullopt;
}

TEST(ProjectLimits, TheReaderAndTheModelCountAlike) {
    const Project unlimited = parse_ok(kDocument);
    // What the writer makes of the project counts the same when it is read again.
    const std::string rewritten = write_project_xml(unlimited, true);
    for (const LimitCase& c : kCases) {
        for (const std::string* text : {&kDocument, &rewritten}) {
            std::optional<LimitPassed> passed;
            auto read = parse_project(*text, c.limits, passed);
            EXPECT_EQ(text_of(passed), c.passed) << c.label;
            if (c.passed) {
                ASSERT_FALSE(read) << c.label;
                EXPECT_EQ(format_matrix_file_error(read.error()),
                          "format error: the project holds " + *c.passed)
                    << c.label;
            } else {
                ASSERT_TRUE(read) << c.label << ": " << format_matrix_file_error(read.error());
                EXPECT_EQ(*read, unlimited) << c.label;
            }
        }
        EXPECT_EQ(text_of(first_limit_passed(unlimited, c.limits)), c.passed) << c.label;
    }
}

TEST(ProjectLimits, TheReadEndsAtTheFirstItemBeyondALimit) {
    // Whatever follows the item that passes the limit is never read: here a broken tag.
    const std::string rows = "<ACH-MATRICES><MATRIX><EVIDENCE/><EVIDENCE/><EVIDENCE/><EVIDENCE";
    const std::string matrices = "<ACH-MATRICES><MATRIX/><MATRIX/><MATRIX";
    const std::string kept = "<ACH-MATRICES><A><B/><C/></A><D";
    // Within one tag too: the attributes after the one beyond the limit are not looked at.
    const std::string attributes = "<ACH-MATRICES a=\"\" b=\"\" c=\"\" broken>";
    struct Case {
        const std::string* text;
        ProjectLimits limits;
        std::string passed;
    };
    for (const Case& c :
         {Case{&rows, {.rows = 2}, "more than 2 evidence rows in one matrix"},
          Case{&matrices, {.matrices = 1}, "more than 1 matrices"},
          Case{&kept, {.kept = 2}, "more than 2 attributes and kept elements"},
          Case{&attributes, {.kept = 2}, "more than 2 attributes and kept elements"}}) {
        std::optional<LimitPassed> passed;
        auto read = parse_project(*c.text, c.limits, passed);
        EXPECT_FALSE(read);
        EXPECT_EQ(text_of(passed), c.passed) << *c.text;
    }
}

} // namespace
} // namespace veltrane
