/*
 * Checks the JSON form of projects and matrices in both directions. Writing is compared as exact
 * text, with literals and with a separately built value tree, and random projects must survive
 * being written, parsed and read again. Reading is driven by tables: each case takes a fresh valid
 * value, makes one change and expects either a successful read or an exact error message. The
 * messages are compared word for word, so rewording one in the reader means changing the tables
 * too. The last test covers how deeply kept elements may nest.
 */
#include "../../../libs/matrix-file/tests/random_project.hpp"
#include "commands/json_form.hpp"
#include "json_tree_reference.hpp"
#include "veltrane/reader.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

using Json = nlohmann::json;

// A valid row whose two values match the two hypotheses of `matrix_json`. They read back as cell 3
// for "expected" and `kNotApplicable` for null.
Json evidence_json() {
    return Json::parse(R"({"attributes":[],"number":"1","code":"","name":"E1","date":"","time":"",
        "link":"","notes":"","type":"","credibility":"medium","relevance":"high","flag":"none",
        "values":["expected",null],"extra":[]})");
}

// The valid matrix that the reader cases start from. Each call builds a new value, so a case can
// change it freely.
Json matrix_json() {
    Json matrix = Json::parse(R"({"attributes":[["id","m1"]],"name":"M1","sort":"","colorScheme":"",
        "customColors":null,"columns":[],"hypotheses":[{"attributes":[],"name":"H1","extra":[]},
        {"attributes":[],"name":"H2","extra":[]}],"evidence":[],"ratingsQuestion":"legacyConsistency",
        "veltraneAttributes":[],"veltraneExtra":[],"extra":[]})");
    matrix["evidence"].push_back(evidence_json());
    return matrix;
}

// A valid project holding exactly one matrix, which `ProjectReaders` relies on when it counts the
// matrices read.
Json project_json() {
    Json project = Json::parse(R"({"attributes":[],"classification":"","title":"T","lastIndex":"0",
        "matrices":[],"extra":[]})");
    project["matrices"].push_back(matrix_json());
    return project;
}

// Shorthand for a kept element; attributes and children default to empty.
RawElement raw(std::string name, AttrList attributes = {}, std::vector<RawNode> children = {}) {
    return RawElement{std::move(name), std::move(attributes), std::move(children)};
}

// Compares the text and not parsed values, because nlohmann::json sorts object keys and would hide
// the order in which they were written.
TEST(JsonFormTest, WritesCompactObjectsWithKeysInFieldOrder) {
    Project project;
    // Out of alphabetical order on purpose of the check: attributes are pairs in an array and must
    // keep their sequence.
    project.attributes = {{"b", "2"}, {"a", "1"}};
    // The quote and the line break must come out escaped.
    project.title = "T \"q\"\n";
    project.lastIndex = "3";
    Matrix matrix;
    matrix.name = "M";
    matrix.columns = {Column{{}, "120", {}}};
    matrix.hypotheses = {Hypothesis{{{"h", "x"}}, "H", {}}};
    Evidence row;
    row.name = "E";
    row.credibility = Level::High;
    row.relevance = Level::Low;
    row.flag = Flag::Red;
    // A rating is stored as its number in a cell; the cell that does not apply is written as null.
    row.values = {static_cast<Cell>(Rating::VeryExpected), kNotApplicable};
    matrix.evidence = {row};
    matrix.ratingsQuestion = RatingsQuestion::Expectedness;
    project.matrices = {matrix};
    // One child of each kind, so both the `text` and the `element` form of a node appear in the
    // output.
    project.extra = {raw("K", {{"a", "1"}}, {RawNode{std::string("t")}, RawNode{raw("C")}})};

    EXPECT_EQ(
        serialize_project(project).dump(),
        R"({"attributes":[["b","2"],["a","1"]],"classification":"","title":"T \"q\"\n","lastIndex":"3",)"
        R"("matrices":[{"attributes":[],"name":"M","sort":"","colorScheme":"","customColors":null,)"
        R"("columns":[{"attributes":[],"width":"120","extra":[]}],)"
        R"("hypotheses":[{"attributes":[["h","x"]],"name":"H","extra":[]}],)"
        R"("evidence":[{"attributes":[],"number":"","code":"","name":"E","date":"","time":"",)"
        R"("link":"","notes":"","type":"","credibility":"high","relevance":"low","flag":"red",)"
        R"("values":["veryExpected",null],"extra":[]}],"ratingsQuestion":"expectedness",)"
        R"("veltraneAttributes":[],"veltraneExtra":[],"extra":[]}],)"
        R"("extra":[{"name":"K","attributes":[["a","1"]],"children":[{"text":"t"},)"
        R"({"element":{"name":"C","attributes":[],"children":[]}}]}]})");
}

TEST(JsonFormTest, EveryEnumerationValueHasItsText) {
    Matrix matrix;
    // One hypothesis for each of the six values in a row.
    matrix.hypotheses.resize(6);
    Evidence row;
    // Cells 0 to 4 are the ratings from "veryUnexpected" to "veryExpected", so the expected list
    // below also fixes their numbering.
    row.values = {0, 1, 2, 3, 4, kNotApplicable};
    for (int level = 0; level < 3; ++level) {
        row.credibility = static_cast<Level>(level);
        // Runs against credibility, so swapped fields would show: level 0 gives low/high, 1 gives
        // medium/medium and 2 gives high/low.
        row.relevance = static_cast<Level>(2 - level);
        row.flag = static_cast<Flag>(level);
        matrix.evidence.push_back(row);
    }
    auto json = Json::parse(serialize_matrix(matrix).dump());
    EXPECT_EQ(json["evidence"][0]["values"].dump(),
              R"(["veryUnexpected","unexpected","noBearing","expected","veryExpected",null])");
    std::vector<std::string> grades, flags;
    for (const auto& written : json["evidence"]) {
        grades.push_back(written["credibility"].get<std::string>() + "/" +
                         written["relevance"].get<std::string>());
        flags.push_back(written["flag"].get<std::string>());
    }
    EXPECT_EQ(grades, (std::vector<std::string>{"low/high", "medium/medium", "high/low"}));
    EXPECT_EQ(flags, (std::vector<std::string>{"none", "red", "blue"}));
    // The matrix never sets its question, so this is the default value.
    EXPECT_EQ(json["ratingsQuestion"], "legacyConsistency");
}

// Each seed selects one generated project, and the seed is printed on failure so that the same
// project can be built again.
TEST(JsonFormTest, RandomProjectsComeBackUnchanged) {
    for (unsigned seed = 1; seed <= 80; ++seed) {
        test_support::RandomProjectBuilder builder(seed);
        Project project = builder.project();
        // Seeds 10, 20 and so on up to 80 also carry a kept chain built with length 200, which
        // takes the writer and reader through deep nesting.
        if (seed % 10 == 0) {
            project.extra.push_back(builder.kept_chain(200));
        }
        // Through the text, as the page sends it back.
        Json parsed = Json::parse(serialize_project(project).dump());
        auto read = deserialize_project(parsed);
        // Must stop here on failure, since the next line dereferences the result.
        ASSERT_TRUE(read.has_value()) << "seed " << seed << ": " << read.error();
        EXPECT_TRUE(*read == project) << "seed " << seed;
    }
}

// The text writer against the value tree the answers were built from before: the same bytes,
// for random projects and for texts holding every ASCII character.
TEST(JsonFormTest, TextIsTheSameAsTheValueTreeWrote) {
    std::string every_ascii;
    // Codes 1 to 127, so the control characters, the quote and the backslash are covered; code 0
    // is left out.
    for (int c = 1; c < 128; ++c) {
        every_ascii.push_back(static_cast<char>(c));
    }
    for (unsigned seed = 1; seed <= 200; ++seed) {
        test_support::RandomProjectBuilder builder(seed);
        Project project = builder.project();
        if (seed % 10 == 0) {
            project.extra.push_back(builder.kept_chain(200));
        }
        // Seeds that are multiples of 30 get both the kept chain and these texts.
        if (seed % 3 == 0) {
            project.title = every_ascii;
            // A generated project may have no matrix, or a first matrix without evidence, and then
            // only the title is replaced.
            if (!project.matrices.empty() && !project.matrices[0].evidence.empty()) {
                // Ends with a two-byte and a four-byte UTF-8 character, to compare how text beyond
                // ASCII is written.
                project.matrices[0].evidence[0].notes = every_ascii + "\xC3\xA9\xF0\x9F\x98\x80";
            }
        }
        EXPECT_EQ(serialize_project(project).text(), test_support::tree_of_project(project).dump())
            << "seed " << seed;
        // Matrices are also written on their own, because `serialize_matrix` is an entry point of
        // its own.
        for (const Matrix& matrix : project.matrices) {
            EXPECT_EQ(serialize_matrix(matrix).text(), test_support::tree_of_matrix(matrix).dump())
                << "seed " << seed;
        }
    }
}

// One reader case: a change to a valid value, and either the message or a check of the result.
struct ReaderCase {
    // Names the case in the failure output.
    const char* what;
    std::function<void(Json&)> change;
    std::string message; // empty: must succeed
    // Looks at the matrix after a successful read. It may be left empty, and it is not used when a
    // message is expected.
    std::function<void(const Matrix&)> check = {};
};

// Runs each case on a new matrix, so one case's change cannot reach the next. A failed ASSERT
// returns from this function only: the remaining cases of the table are skipped, but the calling
// test goes on with what follows.
void run_matrix_cases(const std::vector<ReaderCase>& cases) {
    for (const ReaderCase& c : cases) {
        // The cases share the same assertion lines, so the trace is what tells which of them
        // failed.
        SCOPED_TRACE(c.what);
        Json value = matrix_json();
        c.change(value);
        auto read = deserialize_matrix(value);
        if (c.message.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            // Calling an empty std::function would throw.
            if (c.check) {
                c.check(*read);
            }
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.message);
        }
    }
}

// Returns a reference, so a case can edit the first row inside the matrix it was given.
Json& row0(Json& matrix) {
    return matrix["evidence"][0];
}

// Covers missing, unknown and wrongly typed fields. A missing `customColors` is accepted as absent
// and an unknown key is skipped, whereas a missing `flag` is an error.
TEST(JsonFormTest, StructFieldsAndTheirMessages) {
    run_matrix_cases({
        {"valid", [](Json&) {}, "",
         [](const Matrix& m) {
             EXPECT_EQ(m.attributes, (AttrList{{"id", "m1"}}));
             // "expected" is the fourth rating, counted from 0, hence 3.
             EXPECT_EQ(m.evidence.at(0).values, (std::vector<Cell>{3, kNotApplicable}));
             EXPECT_EQ(m.evidence.at(0).relevance, Level::High);
         }},
        {"customColors missing", [](Json& m) { m.erase("customColors"); }, "",
         [](const Matrix& m) { EXPECT_FALSE(m.customColors.has_value()); }},
        {"customColors an element",
         [](Json& m) {
             m["customColors"] = Json::parse(R"({"name":"CUSTOM-COLORS","attributes":[],
                 "children":[{"text":"x"}]})");
         },
         "",
         [](const Matrix& m) {
             EXPECT_EQ(m.customColors, raw("CUSTOM-COLORS", {}, {RawNode{std::string("x")}}));
         }},
        {"unknown key of any value skipped",
         [](Json& m) { row0(m)["bogus"] = Json::parse(R"({"deep":[1,{"x":null}]})"); }, "",
         [](const Matrix& m) { EXPECT_EQ(m.evidence.at(0).name, "E1"); }},
        {"missing flag", [](Json& m) { row0(m).erase("flag"); }, "missing field `flag`"},
        {"first failing key in ascending key order, not field order",
         [](Json& m) {
             // Both fields are wrong. `name` comes first in the struct, but "columns" sorts before
             // "name" among the object's keys, so the error about `columns` is the one reported.
             m["name"] = 5;
             m["columns"] = "x";
         },
         "invalid type: string \"x\", expected an array"},
        {"number as a JSON number", [](Json& m) { row0(m)["number"] = 7; },
         "invalid type: number 7, expected a string"},
        {"text null", [](Json& m) { m["sort"] = nullptr; },
         "invalid type: null, expected a string"},
        {"empty texts kept",
         [](Json& m) {
             // Empty lists and an empty width are valid values and must not be treated as missing.
             m["hypotheses"] = Json::array();
             m["columns"] = Json::parse(R"([{"attributes":[],"width":"","extra":[]}])");
             row0(m)["values"] = Json::array();
         },
         "", [](const Matrix& m) { EXPECT_EQ(m.columns.at(0).width, ""); }},
        {"list null", [](Json& m) { m["extra"] = nullptr; },
         "invalid type: null, expected an array"},
        {"struct of the wrong type", [](Json& m) { m["hypotheses"][0] = "H1"; },
         "invalid type: string \"H1\", expected struct Hypothesis"},
    });
}

// An enumeration value can be a plain string or an object with one key whose value is null, so
// {"high":null} reads like "high". Names are case-sensitive, and the message for an unknown one
// lists the accepted names in order.
TEST(JsonFormTest, EnumerationsAndValues) {
    run_matrix_cases({
        {"values null, string and one-key object",
         [](Json& m) {
             // Adds a third hypothesis to go with the three values set next.
             m["hypotheses"].push_back(m["hypotheses"][0]);
             row0(m)["values"] = Json::parse(R"([null,"expected",{"veryExpected":null}])");
         },
         "",
         [](const Matrix& m) {
             // The three forms in turn: null, the string for 3 and the one-key object for 4.
             EXPECT_EQ(m.evidence.at(0).values, (std::vector<Cell>{kNotApplicable, 3, 4}));
         }},
        {"value count is not checked here",
         [](Json& m) { row0(m)["values"] = Json::parse(R"(["noBearing"])"); }, "",
         [](const Matrix& m) { EXPECT_EQ(m.evidence.at(0).values.size(), 1u); }},
        {"value a number", [](Json& m) { row0(m)["values"] = Json::parse("[3]"); },
         "invalid type: number 3, expected a string or map"},
        {"value in another case",
         [](Json& m) { row0(m)["values"] = Json::parse(R"(["Expected"])"); },
         "unknown variant `Expected`, expected one of `veryUnexpected`, `unexpected`, "
         "`noBearing`, `expected`, `veryExpected`"},
        {"credibility null", [](Json& m) { row0(m)["credibility"] = nullptr; },
         "invalid type: null, expected a string or map"},
        {"credibility as a one-key object",
         [](Json& m) { row0(m)["credibility"] = Json::parse(R"({"high":null})"); }, "",
         [](const Matrix& m) { EXPECT_EQ(m.evidence.at(0).credibility, Level::High); }},
        {"one-key object with a value",
         [](Json& m) { row0(m)["credibility"] = Json::parse(R"({"high":1})"); },
         "invalid type: number 1, expected null"},
        {"object with two keys",
         [](Json& m) { row0(m)["credibility"] = Json::parse(R"({"low":null,"high":null})"); },
         "invalid value: object with 2 keys, expected a map with a single key"},
        {"empty object", [](Json& m) { row0(m)["relevance"] = Json::object(); },
         "invalid value: object with 0 keys, expected a map with a single key"},
        {"level in capitals", [](Json& m) { row0(m)["relevance"] = "Low"; },
         "unknown variant `Low`, expected one of `low`, `medium`, `high`"},
        {"flag", [](Json& m) { row0(m)["flag"] = "blue"; }, "",
         [](const Matrix& m) { EXPECT_EQ(m.evidence.at(0).flag, Flag::Blue); }},
        {"flag unknown", [](Json& m) { row0(m)["flag"] = "green"; },
         "unknown variant `green`, expected one of `none`, `red`, `blue`"},
        {"flag a boolean", [](Json& m) { row0(m)["flag"] = true; },
         "invalid type: boolean true, expected a string or map"},
        {"ratings question", [](Json& m) { m["ratingsQuestion"] = "expectedness"; }, "",
         [](const Matrix& m) { EXPECT_EQ(m.ratingsQuestion, RatingsQuestion::Expectedness); }},
        {"ratings question unknown", [](Json& m) { m["ratingsQuestion"] = "Expectedness"; },
         "unknown variant `Expectedness`, expected one of `legacyConsistency`, `expectedness`"},
        {"ratings question an array", [](Json& m) { m["ratingsQuestion"] = Json::array(); },
         "invalid type: array, expected a string or map"},
    });
}

// A struct may also be given as an array of its fields in field order. Too few elements are
// reported with the struct's name and size, too many with a general message, and a bad element
// before the point where a short array ends is reported first.
TEST(JsonFormTest, AttributePairsAndArrayForms) {
    run_matrix_cases({
        {"pair of one string", [](Json& m) { m["attributes"] = Json::parse(R"([["a"]])"); },
         "invalid length 1, expected a [name, value] pair"},
        {"pair of three strings",
         [](Json& m) { m["attributes"] = Json::parse(R"([["a","b","c"]])"); },
         "invalid length 3, expected fewer elements in array"},
        {"pair as an object", [](Json& m) { m["attributes"] = Json::parse(R"([{"a":"b"}])"); },
         "invalid type: object, expected a [name, value] pair"},
        {"pair with a number",
         [](Json& m) { m["veltraneAttributes"] = Json::parse(R"([["a",1]])"); },
         "invalid type: number 1, expected a string"},
        {"pairs keep their order",
         [](Json& m) { m["veltraneAttributes"] = Json::parse(R"([["z","1"],["a","2"]])"); }, "",
         [](const Matrix& m) {
             // "z" stays ahead of "a": pairs are not sorted.
             EXPECT_EQ(m.veltraneAttributes, (AttrList{{"z", "1"}, {"a", "2"}}));
         }},
        {"hypothesis as an array",
         [](Json& m) { m["hypotheses"][1] = Json::parse(R"([[],"H",[]])"); }, "",
         [](const Matrix& m) {
             EXPECT_EQ(m.hypotheses.at(1), (Hypothesis{{}, "H", {}}));
         }},
        {"hypothesis array too short",
         [](Json& m) { m["hypotheses"][1] = Json::parse(R"([[],"H"])"); },
         "invalid length 2, expected struct Hypothesis with 3 elements"},
        {"hypothesis array too long",
         [](Json& m) { m["hypotheses"][1] = Json::parse(R"([[],"H",[],1])"); },
         "invalid length 4, expected fewer elements in array"},
        {"bad element before the end of a short array",
         [](Json& m) { m["hypotheses"][1] = Json::parse(R"([[],5])"); },
         "invalid type: number 5, expected a string"},
        {"evidence as an array",
         [](Json& m) {
             // All 14 fields by position: the five empty strings after "E1" are date, time, link,
             // notes and type, then come credibility, relevance, flag, values and extra.
             row0(m) = Json::parse(R"([[],"1","","E1","","","","","","low",{"high":null},"red",
                 [null,"unexpected"],[]])");
         },
         "",
         [](const Matrix& m) {
             EXPECT_EQ(m.evidence.at(0).credibility, Level::Low);
             EXPECT_EQ(m.evidence.at(0).values, (std::vector<Cell>{kNotApplicable, 1}));
         }},
        {"evidence array too short", [](Json& m) { row0(m) = Json::array({Json::array()}); },
         "invalid length 1, expected struct Evidence with 14 elements"},
    });

    // A whole matrix in array form: null customColors is absent.
    Json as_array = Json::array();
    // The keys are spelled out in field order because the array form is positional, while going
    // through the parsed object would give them sorted.
    for (const char* key :
         {"attributes", "name", "sort", "colorScheme", "customColors", "columns", "hypotheses",
          "evidence", "ratingsQuestion", "veltraneAttributes", "veltraneExtra", "extra"}) {
        as_array.push_back(matrix_json()[key]);
    }
    auto from_array = deserialize_matrix(as_array);
    ASSERT_TRUE(from_array.has_value()) << from_array.error();
    // Both forms of the same matrix must read as equal.
    EXPECT_EQ(*from_array, *deserialize_matrix(matrix_json()));
    // Dropping `extra` leaves 11 of the 12 elements, the number the message reports.
    as_array.erase(as_array.size() - 1);
    EXPECT_EQ(deserialize_matrix(as_array).error(),
              "invalid length 11, expected struct Matrix with 12 elements");
}

// A child node must be an object with exactly one key, `text` or `element`. Unlike the plain
// enumerations, a bare name is not enough here, because both kinds need content.
TEST(JsonFormTest, KeptElementNodes) {
    // Builds a change that sets the matrix's `extra` to one element K with the given JSON text as
    // its only child.
    auto with_child = [](const char* child) {
        return [child](Json& m) {
            m["extra"] = Json::array({Json::parse(R"({"name":"K","attributes":[],"children":[)" +
                                                  std::string(child) + "]}")});
        };
    };
    run_matrix_cases({
        {"text and element nodes",
         with_child(
             R"({"text":" a "},{"element":{"name":"C","attributes":[["x","1"]],"children":[]}})"),
         "",
         [](const Matrix& m) {
             // The spaces around the text must be kept.
             EXPECT_EQ(
                 m.extra.at(0),
                 raw("K", {}, {RawNode{std::string(" a ")}, RawNode{raw("C", {{"x", "1"}})}}));
         }},
        {"node with both keys", with_child(R"({"text":"a","element":{}})"),
         "invalid value: object with 2 keys, expected a map with a single key"},
        {"bare variant name", with_child(R"("text")"),
         "invalid type: bare variant name `text`, expected a variant with content"},
        {"other bare word", with_child(R"("comment")"),
         "unknown variant `comment`, expected one of `text`, `element`"},
        {"other key", with_child(R"({"comment":"x"})"),
         "unknown variant `comment`, expected one of `text`, `element`"},
        {"text not a string", with_child(R"({"text":5})"),
         "invalid type: number 5, expected a string"},
        {"element not a struct", with_child(R"({"element":null})"),
         "invalid type: null, expected struct RawElement"},
        {"node a number", with_child("1.5"), "invalid type: number 1.5, expected a string or map"},
    });
}

// The same approach for whole projects, with its own case type because the checks in `ReaderCase`
// take a matrix. The smaller readers for attributes, matrices and kept elements follow after the
// table.
TEST(JsonFormTest, ProjectReaders) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"valid", [](Json&) {}, ""},
        {"title and extra missing: the first in field order",
         [](Json& p) {
             // With two fields missing the report follows field order, so `title` is named before
             // `extra`, although "extra" sorts first. This differs from wrongly typed values,
             // which are met in key order.
             p.erase("extra");
             p.erase("title");
         },
         "missing field `title`"},
        {"empty lastIndex kept", [](Json& p) { p["lastIndex"] = ""; }, ""},
        {"a matrix failing", [](Json& p) { p["matrices"][0]["name"] = false; },
         "invalid type: boolean false, expected a string"},
        {"not a struct", [](Json& p) { p = "project"; },
         "invalid type: string \"project\", expected struct Project"},
        {"array form",
         [](Json& p) {
             // Copies the fields by position before `p` is overwritten, since they are read from
             // `p` itself.
             Json a = Json::array();
             for (const char* k :
                  {"attributes", "classification", "title", "lastIndex", "matrices", "extra"}) {
                 a.push_back(p[k]);
             }
             p = a;
         },
         ""},
        {"array form too long", [](Json& p) { p = Json::parse(R"([[],"","","",[],[],7])"); },
         "invalid length 7, expected fewer elements in array"},
        {"array form too short", [](Json& p) { p = Json::array(); },
         "invalid length 0, expected struct Project with 6 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json value = project_json();
        c.change(value);
        auto read = deserialize_project(value);
        if (c.message.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error();
            // The changes that are expected to succeed all keep the project's single matrix.
            EXPECT_EQ(read->matrices.size(), 1u);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.message);
        }
    }

    EXPECT_EQ(deserialize_attributes(Json::parse(R"([["n","v"]])")).value(),
              (AttrList{{"n", "v"}}));
    EXPECT_EQ(deserialize_attributes(Json::parse("{}")).error(),
              "invalid type: object, expected an array");
    // An empty list is a valid result, not an error.
    EXPECT_EQ(deserialize_matrices(Json::parse("[]")).value().size(), 0u);
    EXPECT_EQ(deserialize_matrices(Json::parse("[1]")).error(),
              "invalid type: number 1, expected struct Matrix");
    EXPECT_EQ(
        deserialize_raw_elements(Json::parse(R"([{"name":"A","attributes":[],"children":[]}])"))
            .value(),
        std::vector<RawElement>{raw("A")});
}

// Reading a command's argument puts the argument and command names in front of the reader's own
// message.
TEST(JsonFormTest, MatrixArgumentFailuresAreInvalidArgumentTexts) {
    const std::string prefix = "invalid argument `matrix` for command `score_matrix`: ";
    // Shared by four payloads: an empty object, a key that differs only in case, an array and
    // null. None of them offers the key `matrix`, so they give the same text.
    const std::string missing = prefix + "command score_matrix is missing the required key matrix";
    struct Case {
        Json payload;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Json::object(), missing},
        {Json::parse(R"({"Matrix":{}})"), missing},
        {Json::array(), missing},
        {nullptr, missing},
        {Json::parse(R"({"matrix":null})"), prefix + "invalid type: null, expected struct Matrix"},
        {Json::parse(R"({"matrix":{}})"), prefix + "missing field `attributes`"},
    };
    for (const Case& c : cases) {
        auto read = deserialize_matrix_argument(c.payload, "score_matrix", "matrix");
        // The cases have no name, so the payload itself identifies a failing one.
        ASSERT_FALSE(read.has_value()) << c.payload.dump();
        EXPECT_EQ(read.error(), c.message) << c.payload.dump();
    }
    Json payload = Json::object();
    payload["matrix"] = matrix_json();
    // Another key beside the requested one must not disturb the read.
    payload["thresholdDb"] = 3;
    auto read = deserialize_matrix_argument(payload, "carrying_rows", "matrix");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->name, "M1");
}

// A project whose one kept element of the root holds a chain `depth` elements long in all.
std::string chain_project_text(std::size_t depth) {
    std::string text = R"({"attributes":[],"classification":"","title":"","lastIndex":"",)"
                       R"("matrices":[],"extra":[)";
    // Starts at 1 because the innermost element is added after the loop. For a depth of 2 this
    // opens one outer K, the next line adds the childless K, and the second loop closes the outer
    // one.
    for (std::size_t i = 1; i < depth; ++i) {
        text += R"({"name":"K","attributes":[],"children":[{"element":)";
    }
    text += R"({"name":"K","attributes":[],"children":[]})";
    for (std::size_t i = 1; i < depth; ++i) {
        // Closes the `element` object, the `children` array and the surrounding K, in that order.
        text += "}]}";
    }
    // Closes the `extra` list and the project.
    return text + "]}";
}

// Tries both sides of the limit, and a chain of 200000 elements, which must end in the same
// ordinary error as one that is a single level too deep.
TEST(JsonFormTest, KeptElementsDeeperThanTheFileAllowsAreRefused) {
    // The root is level 1 and its kept element level 2: a chain of kMaxElementDepth elements
    // ends with a childless element one level below the deepest one with content.
    const std::string too_deep =
        "kept elements nest more than " + std::to_string(kMaxElementDepth) + " levels deep";
    struct Case {
        std::size_t depth;
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{{kMaxElementDepth - 1, true},
                                           {kMaxElementDepth, true},
                                           {kMaxElementDepth + 1, false},
                                           {200000, false}}) {
        Json value = Json::parse(chain_project_text(c.depth));
        auto read = deserialize_project(value);
        EXPECT_EQ(read.has_value(), c.accepted) << c.depth;
        // The expectation above does not stop the test, so the result is checked again before its
        // error is read.
        if (!c.accepted && !read.has_value()) {
            EXPECT_EQ(read.error(), too_deep);
        }
    }
}

} // namespace
} // namespace veltrane
