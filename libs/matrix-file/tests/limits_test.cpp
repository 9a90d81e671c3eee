/*
 * Holds the reader and the model to one way of counting against ProjectLimits. The table tests
 * parse a document without limits, write the project back to XML, and then put the original text,
 * the rewritten text and the model itself under the same bounds, comparing outcomes as the text of
 * LimitPassed. The last test gives the reader documents that break off or turn invalid right after
 * the item beyond a limit, to show that reading ends there. A passed limit is reported both by the
 * failed result and through the `passed` argument of parse_project.
 */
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

// Two matrices (two columns and three hypotheses after two rows, one without VALUES; one column,
// two hypotheses and one row), a root attribute and a kept element holding an attribute, a text
// and an element: 2 matrices; in one matrix at most 3 hypotheses, 2 columns, 2 rows and 2 x 3 = 6
// cells; in all 3 rows and 8 cells; 5 attributes and kept items.
const std::string kDocument =
    "<ACH-MATRICES a=\"1\">"
    "<MATRIX><NAME>M1</NAME><COLUMN><WIDTH>240</WIDTH></COLUMN><COLUMN/>"
    "<EVIDENCE><NAME>E1</NAME><VALUES>C,I,N</VALUES></EVIDENCE><EVIDENCE/>"
    "<HYPOTHESIS><NAME>H1</NAME></HYPOTHESIS><HYPOTHESIS><NAME>H2</NAME></HYPOTHESIS>"
    "<HYPOTHESIS><NAME>H3</NAME></HYPOTHESIS></MATRIX>"
    "<MATRIX><NAME>M2</NAME><COLUMN/><HYPOTHESIS><NAME>H1</NAME></HYPOTHESIS>"
    "<HYPOTHESIS><NAME>H2</NAME></HYPOTHESIS>"
    "<EVIDENCE><VALUES>C,C</VALUES></EVIDENCE></MATRIX>"
    "<KEPT b=\"2\">text<INNER/></KEPT>"
    "</ACH-MATRICES>";

// A set of limits for kDocument and the outcome expected. The designated initialisers set one
// bound and leave the others at their defaults, which the case without limits shows to be wide
// enough for the document.
struct LimitCase {
    const char* label;
    ProjectLimits limits;
    std::optional<std::string> passed; // LimitPassed::text(), or none when the project fits
};

// A bound equal to the count fits and one less is passed. The cells in all are 2 x 3 + 1 x 2 = 8,
// so 8 fits and 7 gives "more than 7 rating cells"; the row without VALUES adds its three like the
// other. The five kept items are the attributes a and b, KEPT, its text and INNER.
const std::vector<LimitCase> kCases = {
    {"no limits", {}, std::nullopt},
    {"matrices at the limit", {.matrices = 2}, std::nullopt},
    {"matrices over", {.matrices = 1}, "more than 1 matrices"},
    {"hypotheses count per matrix", {.hypotheses = 3}, std::nullopt},
    {"hypotheses over", {.hypotheses = 2}, "more than 2 hypotheses in one matrix"},
    {"columns count per matrix", {.columns = 2}, std::nullopt},
    {"columns over", {.columns = 1}, "more than 1 columns in one matrix"},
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

// Makes plain optional strings, so that a single comparison covers both the case of no limit
// passed and the exact wording.
std::optional<std::string> text_of(const std::optional<LimitPassed>& passed) {
    return passed ? std::optional<std::string>(passed->text()) : std::nullopt;
}

TEST(ProjectLimits, TheReaderAndTheModelCountAlike) {
    const Project unlimited = parse_ok(kDocument);
    // What the writer makes of the project counts the same when it is read again.
    const std::string rewritten = write_project_xml(unlimited, true);
    for (const LimitCase& c : kCases) {
        for (const std::string* text : {&kDocument, &rewritten}) {
            // Fresh for each parse, so a limit reported for one text cannot be mistaken for the
            // outcome of the next.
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
                // Limits that are not passed leave no trace in the project.
                EXPECT_EQ(*read, unlimited) << c.label;
            }
        }
        // Counts the finished project, with no XML involved, and must name the same limit in the
        // same words as the reader did on its way through the text.
        EXPECT_EQ(text_of(first_limit_passed(unlimited, c.limits)), c.passed) << c.label;
    }
}

// The count of one kind of item, wherever it stands, and the bound it is held to.
struct KindCase {
    // The label is used in failure output only, so unlike a gtest parameter name it may hold
    // spaces and commas.
    const char* label;
    std::string document;
    // A pointer to member lets one test body set and lower whichever bound the case is about.
    std::size_t ProjectLimits::*bound;
    // Must be at least 1, because the test also tries the bound one below it and an unsigned 0
    // would wrap round to the largest value.
    std::size_t count;
    const char* what; // as LimitPassed words it
};

// Attributes, kept elements and their texts, wherever they stand.
KindCase kept_items(const char* label, std::string document, std::size_t count) {
    return {label, std::move(document), &ProjectLimits::kept, count,
            "attributes and kept elements"};
}

// The items of the root case are b, x, c, the text t, y and the text u, so 6: texts on either side
// of an element count apart. Elements the model has a place for, such as NAME, WIDTH and
// RATINGS-QUESTION, are not counted as kept, but CUSTOM-COLORS is, with its attribute, COLOR and
// the text red, which makes 4. Columns are held to the fullest matrix, 2, though the document has
// four.
const std::vector<KindCase> kKinds = {
    {"matrices", "<ACH-MATRICES><MATRIX/><MATRIX><NAME>M</NAME></MATRIX></ACH-MATRICES>",
     &ProjectLimits::matrices, 2, "matrices"},
    {"hypotheses, empty or not, after the rows",
     "<ACH-MATRICES><MATRIX><EVIDENCE/><HYPOTHESIS/><HYPOTHESIS><NAME>H</NAME></HYPOTHESIS>"
     "</MATRIX></ACH-MATRICES>",
     &ProjectLimits::hypotheses, 2, "hypotheses in one matrix"},
    {"columns, empty or not, counted in each matrix alone",
     "<ACH-MATRICES><MATRIX><COLUMN/><COLUMN><WIDTH>80</WIDTH></COLUMN><HYPOTHESIS/></MATRIX>"
     "<MATRIX><COLUMN/><COLUMN/></MATRIX></ACH-MATRICES>",
     &ProjectLimits::columns, 2, "columns in one matrix"},
    {"cells that rows give before the hypotheses",
     "<ACH-MATRICES><MATRIX><EVIDENCE><VALUES>C,I</VALUES></EVIDENCE>"
     "<EVIDENCE><VALUES>N, NA</VALUES></EVIDENCE><HYPOTHESIS/><HYPOTHESIS/></MATRIX>"
     "</ACH-MATRICES>",
     &ProjectLimits::cells, 4, "rating cells in one matrix"},
    kept_items("in the root, texts included",
               "<ACH-MATRICES b=\"2\"><x c=\"3\">t<y/>u</x></ACH-MATRICES>", 6),
    kept_items("in a matrix", "<ACH-MATRICES><MATRIX a=\"1\"><x/></MATRIX></ACH-MATRICES>", 2),
    kept_items(
        "in the custom colours",
        "<ACH-MATRICES><MATRIX><CUSTOM-COLORS a=\"1\"><COLOR>red</COLOR></CUSTOM-COLORS></MATRIX>"
        "</ACH-MATRICES>",
        4),
    kept_items("in a column",
               "<ACH-MATRICES><MATRIX><COLUMN a=\"1\"><WIDTH>80</WIDTH><x>t</x></COLUMN></MATRIX>"
               "</ACH-MATRICES>",
               3),
    kept_items("in a hypothesis",
               "<ACH-MATRICES><MATRIX><HYPOTHESIS a=\"1\"><NAME>H</NAME><x/></HYPOTHESIS></MATRIX>"
               "</ACH-MATRICES>",
               2),
    kept_items(
        "in a row",
        "<ACH-MATRICES><MATRIX><EVIDENCE a=\"1\"><x><y/></x></EVIDENCE></MATRIX></ACH-MATRICES>",
        3),
    kept_items(
        "in the extension",
        "<ACH-MATRICES><MATRIX><VELTRANE a=\"1\"><RATINGS-QUESTION>expectedness</RATINGS-QUESTION>"
        "<x/></VELTRANE></MATRIX></ACH-MATRICES>",
        2),
};

TEST(ProjectLimits, EveryKindOfItemCountsWhereverItStands) {
    for (const KindCase& c : kKinds) {
        const Project unlimited = parse_ok(c.document);
        // Writing may put the items in another order or form, so the rewritten text is a second
        // input for the reader with the same expected count.
        const std::string rewritten = write_project_xml(unlimited, true);
        // The other bounds keep their defaults, so the bound set next is the one that decides.
        ProjectLimits at_bound;
        at_bound.*c.bound = c.count;
        ProjectLimits below = at_bound;
        // The parentheses are needed: -- binds tighter than .* and would otherwise apply to the
        // whole struct.
        --(below.*c.bound);
        // The message names the bound and not the count found: six kept items under a bound of 5
        // give "more than 5 attributes and kept elements".
        const std::string passed =
            "more than " + std::to_string(c.count - 1) + " " + std::string(c.what);
        for (const std::string* text : {&c.document, &rewritten}) {
            std::optional<LimitPassed> none;
            auto read = parse_project(*text, at_bound, none);
            ASSERT_TRUE(read) << c.label << ": " << format_matrix_file_error(read.error());
            EXPECT_EQ(*read, unlimited) << c.label;
            EXPECT_EQ(text_of(none), std::nullopt) << c.label;
            std::optional<LimitPassed> over;
            EXPECT_FALSE(parse_project(*text, below, over)) << c.label;
            EXPECT_EQ(text_of(over), passed) << c.label;
        }
        EXPECT_EQ(text_of(first_limit_passed(unlimited, at_bound)), std::nullopt) << c.label;
        EXPECT_EQ(text_of(first_limit_passed(unlimited, below)), passed) << c.label;
    }
}

TEST(ProjectLimits, TheReadEndsAtTheFirstItemBeyondALimit) {
    // Whatever follows the item that passes the limit is never read: here a broken tag.
    const std::string rows = "<ACH-MATRICES><MATRIX><EVIDENCE/><EVIDENCE/><EVIDENCE/><EVIDENCE";
    const std::string matrices = "<ACH-MATRICES><MATRIX/><MATRIX/><MATRIX";
    // A, B and C make three kept items against a limit of 2, so the read ends at C, ahead of the
    // unfinished D.
    const std::string kept = "<ACH-MATRICES><A><B/><C/></A><D";
    // Containers are counted before their content is read.
    const std::string hypotheses =
        "<ACH-MATRICES><MATRIX><HYPOTHESIS/><HYPOTHESIS/><HYPOTHESIS><NAME";
    const std::string columns = "<ACH-MATRICES><MATRIX><COLUMN/><COLUMN/><COLUMN><WIDTH";
    // A row's ratings are counted before they are read, and before the row ends.
    const std::string cells = "<ACH-MATRICES><MATRIX><EVIDENCE><VALUES>C,C</VALUES></EVIDENCE>"
                              "<EVIDENCE><VALUES>I,NOT-A-RATING</VALUES><NAME";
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
          Case{&hypotheses, {.hypotheses = 2}, "more than 2 hypotheses in one matrix"},
          Case{&columns, {.columns = 2}, "more than 2 columns in one matrix"},
          Case{&cells, {.cells = 3}, "more than 3 rating cells in one matrix"},
          Case{&attributes, {.kept = 2}, "more than 2 attributes and kept elements"}}) {
        std::optional<LimitPassed> passed;
        auto read = parse_project(*c.text, c.limits, passed);
        EXPECT_FALSE(read);
        // Failure alone would prove little, as these documents cannot be read to their end anyway.
        // The limit named here shows that the bound ended the read and not the broken ending.
        EXPECT_EQ(text_of(passed), c.passed) << *c.text;
    }
}

} // namespace
} // namespace veltrane
