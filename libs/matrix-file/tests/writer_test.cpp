/*
 * Checks the way from a Project to the bytes of a saved file: XML text in UTF-8, then UTF-16 with
 * a byte order mark, then a gzip member. The early tests compare the XML with literal text, and
 * those of the checked writer compare its refusals with the exact error message. Where a refusal
 * or an acceptance needs a reason, the document is written and parsed again, so that the checks
 * stay tied to what the reader gives back. The stages are tested apart, and zlib serves as the
 * independent judge of the last one.
 */
#include "random_project.hpp"
#include "veltrane/reader.hpp"
#include "veltrane/writer.hpp"
#include "zlib_streams.hpp"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace veltrane {
namespace {

// The declaration names UTF-16 although the XML text is still UTF-8 at this stage; it becomes true
// once encode_utf16be has run.
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-16"?>)";

// Puts inner after the three leaves of an otherwise empty project, which is where matrices and the
// elements kept in the root are written.
std::string wrap_root(const std::string& inner) {
    return kDecl +
           "<ACH-MATRICES><CLASSIFICATION></CLASSIFICATION><PROJECT-TITLE></PROJECT-TITLE>" +
           "<LAST-INDEX></LAST-INDEX>" + inner + "</ACH-MATRICES>";
}

// With the defaults the element has neither attributes nor children, and the writer gives it the
// short form, such as <K/>.
RawElement raw(std::string name, AttrList attributes = {}, std::vector<RawNode> children = {}) {
    return RawElement{std::move(name), std::move(attributes), std::move(children)};
}
// A node with empty text is still a child: an element holding just text_node("") is written with
// two tags and not in the short form.
RawNode text_node(std::string text) {
    return RawNode{std::move(text)};
}
RawNode element_node(RawElement element) {
    return RawNode{std::move(element)};
}

// Takes ints because values such as 0xFE may not fit a plain char, which would make them an error
// inside a braced list of chars. Zero bytes are kept, as the string grows by push_back and not
// from a C string.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// zlib's own gzip reader; exactly one member and nothing after it.
std::string gunzip(const std::string& data) {
    // Adding 16 to the window bits makes zlib accept the gzip wrapper and nothing else. EXPECT is
    // used throughout, because the ASSERT macros cannot stand in a function that returns a value.
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    int code = Z_OK;
    // inflate reports Z_OK as long as it makes progress. Input that is cut short ends the loop
    // with another code, which the check below reports, so the loop cannot run forever.
    while (code == Z_OK) {
        char chunk[4096];
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        code = inflate(&stream, Z_NO_FLUSH);
        // avail_out now counts the unused end of the chunk, so the difference is what this pass
        // produced; it may be nothing.
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    EXPECT_EQ(code, Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
    inflateEnd(&stream);
    return out;
}

TEST(WriterTest, EmptyProjectIsDeclarationRootAndThreeEmptyLeaves) {
    Project project;
    std::string xml = write_project_xml(project, true);
    EXPECT_EQ(xml, wrap_root(""));
    EXPECT_EQ(xml.size(), 157u);
    // The text is pure ASCII, so each of its 157 characters takes two bytes, and the byte order
    // mark adds two: 2 * 157 + 2 = 316.
    EXPECT_EQ(encode_utf16be(xml).value().size(), 316u);
}

TEST(WriterTest, EscapesTextAndAttributeValuesByTheirOwnRules) {
    struct Case {
        std::string value;
        std::string as_text;
        std::string as_attribute;
    };
    // An XML reader turns a carriage return in text into a line feed and white space in attribute
    // values into spaces, so those characters survive only as references: CR in both places, tab
    // and line feed just in attributes. The value "&amp;" must be escaped once more, or it would
    // read back as a bare ampersand. Some literals are split before a b, which would otherwise be
    // taken as another digit of the hex escape.
    const std::vector<Case> cases = {
        {"Tom & Jerry's", "Tom &amp; Jerry&apos;s", "Tom &amp; Jerry&apos;s"},
        {"a<b>c\"d", "a&lt;b&gt;c&quot;d", "a&lt;b&gt;c&quot;d"},
        {"a\tb\nc", "a\tb\nc", "a&#9;b&#10;c"},
        {"a\rb\r\nc", "a&#13;b&#13;\nc", "a&#13;b&#13;&#10;c"},
        {"  spaced  ", "  spaced  ", "  spaced  "},
        // Other control characters, U+FFFE and U+FFFF are written as they are, as the reader
        // reads them raw.
        {"\x01 caf\xC3\xA9 \xF0\x9F\x98\x80", "\x01 caf\xC3\xA9 \xF0\x9F\x98\x80",
         "\x01 caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"\x0B\x0C\x1F\x7F", "\x0B\x0C\x1F\x7F", "\x0B\x0C\x1F\x7F"},
        {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF\xEF\xBF\xBD",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF\xEF\xBF\xBD",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF\xEF\xBF\xBD"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
    };
    for (const Case& c : cases) {
        Project project;
        project.title = c.value;
        // One document carries the value both as text and as an attribute, so each case tests the
        // two rules side by side.
        project.attributes = {{"k", c.value}};
        std::string xml = write_project_xml(project, true);
        EXPECT_NE(xml.find("<PROJECT-TITLE>" + c.as_text + "</PROJECT-TITLE>"), std::string::npos)
            << xml;
        EXPECT_NE(xml.find("<ACH-MATRICES k=\"" + c.as_attribute + "\">"), std::string::npos)
            << xml;
    }
}

// Every field gets a value of its own where it can, so that a leaf written in the wrong place or
// from the wrong field changes the text. Attributes must keep the order in which they are held: z
// stays before a on the root, and id before b on the matrix.
TEST(WriterTest, MatrixChildrenComeInFixedOrderWithKeptElementsLast) {
    Matrix matrix;
    matrix.attributes = {{"id", "m"}, {"b", "2"}};
    matrix.name = "M";
    matrix.sort = "s";
    matrix.colorScheme = "c";
    matrix.customColors = raw("CUSTOM-COLORS", {{"a", "1"}});
    matrix.columns = {Column{{{"w", "x"}}, "120", {raw("COL-X")}}};
    matrix.hypotheses = {Hypothesis{{}, "H1", {raw("HYP-X")}}, Hypothesis{{}, "H2", {}}};
    Evidence row;
    row.attributes = {{"r", "1"}};
    row.number = "1";
    row.code = "c";
    row.name = "E";
    row.date = "d";
    row.time = "t";
    row.link = "l";
    row.notes = "n";
    row.type = "ty";
    row.credibility = Level::High;
    row.relevance = Level::Low;
    row.flag = Flag::Blue;
    // One value for each of the two hypotheses; they come out as C,NA.
    row.values = {static_cast<Cell>(Rating::Expected), kNotApplicable};
    row.extra = {raw("ROW-X")};
    matrix.evidence = {row};
    matrix.ratingsQuestion = RatingsQuestion::Expectedness;
    matrix.veltraneAttributes = {{"v", "1"}};
    matrix.veltraneExtra = {raw("VEL-X")};
    matrix.extra = {raw("MAT-X1"), raw("MAT-X2")};
    Project project;
    project.attributes = {{"z", "1"}, {"a", "2"}};
    project.classification = "C";
    project.title = "T";
    project.lastIndex = "7";
    project.matrices = {matrix};
    project.extra = {raw("ROOT-X")};

    const std::string expected =
        kDecl +
        R"(<ACH-MATRICES z="1" a="2"><CLASSIFICATION>C</CLASSIFICATION><PROJECT-TITLE>T</PROJECT-TITLE>)"
        R"(<LAST-INDEX>7</LAST-INDEX><MATRIX id="m" b="2"><NAME>M</NAME><SORT>s</SORT>)"
        R"(<COLOR-SCHEME>c</COLOR-SCHEME><CUSTOM-COLORS a="1"/>)"
        R"(<COLUMN w="x"><WIDTH>120</WIDTH><COL-X/></COLUMN>)"
        R"(<HYPOTHESIS><NAME>H1</NAME><HYP-X/></HYPOTHESIS><HYPOTHESIS><NAME>H2</NAME></HYPOTHESIS>)"
        R"(<EVIDENCE r="1"><NUMBER>1</NUMBER><CODE>c</CODE><NAME>E</NAME><DATE>d</DATE>)"
        R"(<TIME>t</TIME><LINK>l</LINK><NOTES>n</NOTES><TYPE>ty</TYPE>)"
        R"(<CREDIBILITY>HIGH</CREDIBILITY><RELEVANCE>LOW</RELEVANCE><FLAG>2</FLAG>)"
        R"(<VALUES>C,NA</VALUES><ROW-X/></EVIDENCE>)"
        R"(<VELTRANE v="1"><RATINGS-QUESTION>expectedness</RATINGS-QUESTION><VEL-X/></VELTRANE>)"
        R"(<MAT-X1/><MAT-X2/></MATRIX><ROOT-X/></ACH-MATRICES>)";
    EXPECT_EQ(write_project_xml(project, true), expected);
}

// A row has no optional leaves: empty strings are written as empty elements, both grades default
// to MEDIUM and the flag to 0. Custom colours, columns, hypotheses and the extension element leave
// no trace when the matrix has none.
TEST(WriterTest, EmptyRowWritesEveryLeafWithDefaultTokens) {
    Matrix matrix;
    matrix.evidence = {Evidence{}};
    Project project;
    project.matrices = {matrix};
    EXPECT_EQ(write_project_xml(project, true),
              wrap_root("<MATRIX><NAME></NAME><SORT></SORT><COLOR-SCHEME></COLOR-SCHEME>"
                        "<EVIDENCE><NUMBER></NUMBER><CODE></CODE><NAME></NAME><DATE></DATE>"
                        "<TIME></TIME><LINK></LINK><NOTES></NOTES><TYPE></TYPE>"
                        "<CREDIBILITY>MEDIUM</CREDIBILITY><RELEVANCE>MEDIUM</RELEVANCE>"
                        "<FLAG>0</FLAG><VALUES></VALUES></EVIDENCE></MATRIX>"));
}

TEST(WriterTest, ValuesAreTokensJoinedByCommas) {
    struct Case {
        std::vector<Cell> values;
        std::string text;
    };
    // The tokens for 0 to 4 are "I I", "I", "N", "C" and "C C". The space belongs to the token and
    // the comma alone separates values, so {3, kNotApplicable, 0} gives C,NA,I I. No values at all
    // still give the element, with nothing in it.
    const std::vector<Case> cases = {
        {{3, kNotApplicable, 0}, "C,NA,I I"},
        {{0, 1, 2, 3, 4}, "I I,I,N,C,C C"},
        {{kNotApplicable}, "NA"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        Matrix matrix;
        Evidence row;
        row.values = c.values;
        matrix.evidence = {row};
        Project project;
        project.matrices = {matrix};
        EXPECT_NE(write_project_xml(project, true).find("<VALUES>" + c.text + "</VALUES>"),
                  std::string::npos)
            << c.text;
    }
}

TEST(WriterTest, GradesAndFlagsUseTheirFileTokens) {
    const std::vector<std::pair<Level, std::string>> levels = {
        {Level::Low, "LOW"}, {Level::Medium, "MEDIUM"}, {Level::High, "HIGH"}};
    const std::vector<std::pair<Flag, std::string>> flags = {
        {Flag::None, "0"}, {Flag::Red, "1"}, {Flag::Blue, "2"}};
    // The three lists run in step, and the relevance is taken one place further than the
    // credibility. The two grades therefore differ in each round, and swapping them would show:
    // the last round expects HIGH, then LOW, then flag 2.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Evidence row;
        row.credibility = levels[i].first;
        row.relevance = levels[(i + 1) % 3].first;
        row.flag = flags[i].first;
        Matrix matrix;
        matrix.evidence = {row};
        Project project;
        project.matrices = {matrix};
        std::string xml = write_project_xml(project, true);
        EXPECT_NE(xml.find("<CREDIBILITY>" + levels[i].second + "</CREDIBILITY><RELEVANCE>" +
                           levels[(i + 1) % 3].second + "</RELEVANCE><FLAG>" + flags[i].second +
                           "</FLAG>"),
                  std::string::npos)
            << xml;
    }
}

// The extension element appears when the question is not the legacy one, or when there are
// attributes or kept children to carry. Switching the marker off drops it even then, along with
// what it holds.
TEST(WriterTest, ExtensionElementOnlyWhenAllowedAndNeeded) {
    struct Case {
        const char* what;
        RatingsQuestion question;
        AttrList attributes;
        std::vector<RawElement> extra;
        bool emit_marker;
        std::string expected_tail; // what stands between the last row and </MATRIX>
    };
    // With the legacy question no RATINGS-QUESTION is written, even if an attribute or a kept
    // child brings the element itself out. With an attribute alone it still gets both tags, unlike
    // a kept element without children.
    const std::vector<Case> cases = {
        {"legacy, nothing else", RatingsQuestion::LegacyConsistency, {}, {}, true, ""},
        {"expectedness",
         RatingsQuestion::Expectedness,
         {},
         {},
         true,
         "<VELTRANE><RATINGS-QUESTION>expectedness</RATINGS-QUESTION></VELTRANE>"},
        {"expectedness, marker off", RatingsQuestion::Expectedness, {}, {}, false, ""},
        {"attribute only",
         RatingsQuestion::LegacyConsistency,
         {{"x", "1"}},
         {},
         true,
         "<VELTRANE x=\"1\"></VELTRANE>"},
        {"kept child only",
         RatingsQuestion::LegacyConsistency,
         {},
         {raw("K")},
         true,
         "<VELTRANE><K/></VELTRANE>"},
        {"everything, marker off",
         RatingsQuestion::Expectedness,
         {{"x", "1"}},
         {raw("K")},
         false,
         ""},
    };
    for (const Case& c : cases) {
        Matrix matrix;
        matrix.ratingsQuestion = c.question;
        matrix.veltraneAttributes = c.attributes;
        matrix.veltraneExtra = c.extra;
        // A kept element behind the extension closes off the expected text, so the tail has to
        // match exactly and in its place.
        matrix.extra = {raw("LAST")};
        Project project;
        project.matrices = {matrix};
        EXPECT_EQ(write_project_xml(project, c.emit_marker),
                  wrap_root("<MATRIX><NAME></NAME><SORT></SORT><COLOR-SCHEME></COLOR-SCHEME>" +
                            c.expected_tail + "<LAST/></MATRIX>"))
            << c.what;
    }
}

// A kept element has to come out as it was held: a missing child and an empty text child are
// written differently, white space between children is neither added nor dropped, and a prefix is
// plain part of the name. The escaping rules are those of the format's own text and attributes, at
// any depth tried here.
TEST(WriterTest, KeptElementForms) {
    struct Case {
        const char* what;
        RawElement element;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"no children", raw("K", {{"a", "1"}}), R"(<K a="1"/>)"},
        {"only an empty text", raw("K", {}, {text_node("")}), "<K></K>"},
        {"text and elements mixed",
         raw("ns:K", {{"xmlns:ns", "u"}, {"b", "x\ty"}},
             {text_node("\n  "), element_node(raw("C", {}, {text_node("a&b\r")})),
              text_node(" tail")}),
         "<ns:K xmlns:ns=\"u\" b=\"x&#9;y\">\n  <C>a&amp;b&#13;</C> tail</ns:K>"},
        {"nested three deep",
         raw("A", {}, {element_node(raw("B", {}, {element_node(raw("C", {{"q", "'"}}))}))}),
         R"(<A><B><C q="&apos;"/></B></A>)"},
    };
    for (const Case& c : cases) {
        Project project;
        project.extra = {c.element};
        EXPECT_EQ(write_project_xml(project, true), wrap_root(c.written)) << c.what;
    }
}

// Every place where the project gives the document a name, each with the name N there.
struct NamePlace {
    const char* what;
    // Puts the name in its place in the project. A plain function pointer will do, as the lambdas
    // in the table capture nothing.
    void (*put)(Project& project, const std::string& name);
    // The element whose tag holds the attribute; empty when N is an element's own name.
    const char* element;
};

// Gives the places that tests fill in by index, such as columns[0] or evidence[0], an element to
// stand on. The row has one value for the one hypothesis.
Matrix one_of_everything() {
    Matrix matrix;
    matrix.columns = {Column{}};
    matrix.hypotheses = {Hypothesis{}};
    Evidence row;
    row.values = {kNotApplicable};
    matrix.evidence = {row};
    return matrix;
}

const std::vector<NamePlace>& name_places() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<NamePlace> places = {
        {"root attribute",
         [](Project& p, const std::string& n) {
             p.attributes = {{n, "v"}};
         },
         "ACH-MATRICES"},
        {"matrix attribute",
         [](Project& p, const std::string& n) {
             // A good name stands in front, so a check that stopped after the first attribute
             // would miss the bad one. The same is done with the kept elements of the matrix and
             // with the attribute of a nested child.
             p.matrices[0].attributes = {{"ok", ""}, {n, ""}};
         },
         "MATRIX"},
        {"column attribute",
         [](Project& p, const std::string& n) {
             p.matrices[0].columns[0].attributes = {{n, ""}};
         },
         "COLUMN"},
        {"hypothesis attribute",
         [](Project& p, const std::string& n) {
             p.matrices[0].hypotheses[0].attributes = {{n, ""}};
         },
         "HYPOTHESIS"},
        {"row attribute",
         [](Project& p, const std::string& n) {
             p.matrices[0].evidence[0].attributes = {{n, ""}};
         },
         "EVIDENCE"},
        {"extension attribute",
         [](Project& p, const std::string& n) {
             p.matrices[0].veltraneAttributes = {{n, ""}};
         },
         "VELTRANE"},
        {"custom colours name",
         [](Project& p, const std::string& n) { p.matrices[0].customColors = raw(n); }, ""},
        {"custom colours attribute",
         [](Project& p, const std::string& n) {
             p.matrices[0].customColors = raw("CUSTOM-COLORS", {{n, ""}});
         },
         "CUSTOM-COLORS"},
        {"kept in the root", [](Project& p, const std::string& n) { p.extra = {raw(n)}; }, ""},
        {"kept in a matrix",
         [](Project& p, const std::string& n) {
             p.matrices[0].extra = {raw("K"), raw(n)};
         },
         ""},
        {"kept in a column",
         [](Project& p, const std::string& n) { p.matrices[0].columns[0].extra = {raw(n)}; }, ""},
        {"kept in a hypothesis",
         [](Project& p, const std::string& n) { p.matrices[0].hypotheses[0].extra = {raw(n)}; },
         ""},
        {"kept in a row",
         [](Project& p, const std::string& n) { p.matrices[0].evidence[0].extra = {raw(n)}; }, ""},
        {"kept in the extension",
         [](Project& p, const std::string& n) { p.matrices[0].veltraneExtra = {raw(n)}; }, ""},
        {"kept child",
         [](Project& p, const std::string& n) {
             // The name sits one level down and behind a text node, so the check has to descend
             // into kept elements and go on past text.
             p.extra = {raw("K", {}, {text_node("t"), element_node(raw(n, {}, {text_node("u")}))})};
         },
         ""},
        {"kept attribute",
         [](Project& p, const std::string& n) {
             p.extra = {raw("K", {}, {element_node(raw("C", {{"a", ""}, {n, "1"}}))})};
         },
         "C"},
    };
    return places;
}

Project project_with_name(const NamePlace& place, const std::string& name) {
    Project project;
    // The matrix must be there before put runs, since most of the places index into it.
    project.matrices = {one_of_everything()};
    place.put(project, name);
    return project;
}

// Some of the names are wrong just by position: U+00B7 and U+0300 may stand inside an XML name but
// not begin one. Others hold a character that no position allows, such as U+00D7, U+FFFE or
// U+F0000, which lies above the last name character, U+EFFFF. Each name is tried in each place
// that takes one.
TEST(WriterTest, CheckedWriterRefusesNamesThatWouldNotReadBack) {
    // No XML names, among them names that would read back as a different name with attributes.
    const std::vector<std::string> bad_names = {"",
                                                "a b",
                                                "evil attr=\"1\"",
                                                "1a",
                                                "-a",
                                                ".a",
                                                "a>",
                                                "a/",
                                                "a=b",
                                                "a\x01",
                                                "\x0B",
                                                "a\tb",
                                                "\xC3\x97",
                                                "a\xC3\x97",
                                                "\xC2\xB7"
                                                "a",
                                                "\xCC\x80"
                                                "a",
                                                "a\xEF\xBF\xBE",
                                                "\xF3\xB0\x80\x80"};
    for (const NamePlace& place : name_places()) {
        for (const std::string& name : bad_names) {
            SCOPED_TRACE(std::string(place.what) + ": " + quoted_form(name));
            const Project project = project_with_name(place, name);
            auto written = write_checked_project_xml(project, true);
            ASSERT_FALSE(written.has_value());
            // An attribute's message also names the element that carries it, as in: attribute name
            // "a b" on <MATRIX> is not an XML name. An element's message has no such part.
            const std::string on =
                *place.element != '\0' ? std::string(" on <") + place.element + ">" : "";
            EXPECT_EQ(format_matrix_file_error(written.error()),
                      std::string("format error: ") +
                          (*place.element != '\0' ? "attribute" : "element") + " name " +
                          quoted_form(name) + on + " is not an XML name");
            // The unchecked writer still writes it as held.
            EXPECT_NE(write_project_xml(project, true).find(name), std::string::npos);
        }
    }
}

// The children each element that keeps others reads as its own, spelled here as the format has
// them rather than taken from the reader's lists, so that a name missing there shows.
struct InterpretedNames {
    const char* element;
    std::vector<const char*> names;
};
// NAME belongs to three parents and the other names to one each, so a name is reserved only under
// the parents that list it.
const std::vector<InterpretedNames>& interpreted_names() {
    static const std::vector<InterpretedNames> names = {
        {"ACH-MATRICES", {"CLASSIFICATION", "PROJECT-TITLE", "LAST-INDEX", "MATRIX"}},
        {"MATRIX",
         {"NAME", "SORT", "COLOR-SCHEME", "CUSTOM-COLORS", "COLUMN", "HYPOTHESIS", "EVIDENCE",
          "VELTRANE"}},
        {"COLUMN", {"WIDTH"}},
        {"HYPOTHESIS", {"NAME"}},
        {"EVIDENCE",
         {"NUMBER", "CODE", "NAME", "DATE", "TIME", "LINK", "NOTES", "TYPE", "CREDIBILITY",
          "RELEVANCE", "FLAG", "VALUES"}},
        {"VELTRANE", {"RATINGS-QUESTION"}},
    };
    return names;
}

// A kept element named like a child that its parent reads as its own would come back as that child
// (or as a second one, which the reader refuses), so the checked writer refuses it: every name the
// reader interprets, at every level that keeps elements.
TEST(WriterTest, CheckedWriterRefusesKeptElementsNamedLikeTheFormatsOwn) {
    using Put = void (*)(Project&, RawElement);
    // Gives for each parent the list in which its kept elements are held. The keys must cover
    // every parent in interpreted_names(), since at() throws for one that is missing here and so
    // fails the test.
    const std::map<std::string_view, Put> places = {
        {"ACH-MATRICES",
         [](Project& p, RawElement e) {
             // A harmless element goes first, so the check has to look beyond the first kept one.
             p.extra = {raw("K"), std::move(e)};
         }},
        {"MATRIX", [](Project& p, RawElement e) { p.matrices[0].extra = {std::move(e)}; }},
        {"COLUMN",
         [](Project& p, RawElement e) { p.matrices[0].columns[0].extra = {std::move(e)}; }},
        {"HYPOTHESIS",
         [](Project& p, RawElement e) { p.matrices[0].hypotheses[0].extra = {std::move(e)}; }},
        {"EVIDENCE",
         [](Project& p, RawElement e) { p.matrices[0].evidence[0].extra = {std::move(e)}; }},
        {"VELTRANE",
         [](Project& p, RawElement e) { p.matrices[0].veltraneExtra = {std::move(e)}; }},
    };
    for (const InterpretedNames& parent : interpreted_names()) {
        for (const char* name : parent.names) {
            for (bool with_text : {false, true}) {
                SCOPED_TRACE(std::string(name) + " in " + parent.element +
                             (with_text ? ", with text" : ", empty"));
                Project project;
                project.matrices = {one_of_everything()};
                places.at(parent.element)(project,
                                          raw(name, {},
                                              with_text ? std::vector<RawNode>{text_node("LOW")}
                                                        : std::vector<RawNode>{}));
                auto written = write_checked_project_xml(project, true);
                ASSERT_FALSE(written.has_value());
                EXPECT_EQ(format_matrix_file_error(written.error()),
                          "format error: element name \"" + std::string(name) + "\" in <" +
                              parent.element + "> is reserved by the format");
                // The guard: written anyway, it would not come back as the project held it.
                auto read = parse_project(write_project_xml(project, true));
                // Either outcome justifies the refusal: the reader rejects the document, or it
                // accepts it and gives a different project.
                EXPECT_FALSE(read && *read == project);
            }
        }
    }
    // The same names deeper down, in a kept element's own children, read back as kept.
    Project nested;
    nested.matrices = {one_of_everything()};
    std::vector<RawNode> children;
    for (const InterpretedNames& parent : interpreted_names()) {
        for (const char* name : parent.names) {
            children.push_back(element_node(raw(name)));
        }
    }
    nested.matrices[0].evidence[0].extra = {raw("K", {}, children)};
    nested.matrices[0].customColors = raw("CUSTOM-COLORS", {}, children);
    auto written = write_checked_project_xml(nested, true);
    ASSERT_TRUE(written.has_value()) << format_matrix_file_error(written.error());
    auto read = parse_project(*written);
    ASSERT_TRUE(read.has_value()) << format_matrix_file_error(read.error());
    EXPECT_TRUE(*read == nested);
}

// A matrix's custom colours read back as such only as a CUSTOM-COLORS element. Named like any
// other element the reader interprets, or anything else, they would read back as a second leaf, a
// hypothesis, a row, another matrix or a kept element: the checked writer refuses them.
TEST(WriterTest, CheckedWriterRefusesCustomColoursUnderAnyOtherName) {
    // The first names differ from the right one in case, in spelling or entirely, so the
    // comparison must be exact.
    std::vector<std::string> names = {"custom-colors", "CUSTOM-COLOURS", "COLORS", "K"};
    for (const InterpretedNames& parent : interpreted_names()) {
        for (const char* name : parent.names) {
            if (std::string_view(name) != "CUSTOM-COLORS") {
                names.emplace_back(name);
            }
        }
    }
    // The root's name is nobody's child in the table, so the loop above does not bring it in.
    names.emplace_back("ACH-MATRICES");
    for (const std::string& name : names) {
        for (bool with_child : {false, true}) {
            SCOPED_TRACE(name + (with_child ? ", with a child" : ", empty"));
            Project project;
            project.matrices = {one_of_everything()};
            // With the child, an element named HYPOTHESIS would look like a complete hypothesis
            // called H9, which the reader has no reason to refuse.
            project.matrices[0].customColors = raw(
                name, {{"a", "1"}},
                with_child ? std::vector<RawNode>{element_node(raw("NAME", {}, {text_node("H9")}))}
                           : std::vector<RawNode>{});
            auto written = write_checked_project_xml(project, true);
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(format_matrix_file_error(written.error()),
                      "format error: the custom colours of <MATRIX> are named \"" + name +
                          "\", not <CUSTOM-COLORS>");
            auto read = parse_project(write_project_xml(project, true));
            EXPECT_FALSE(read && *read == project);
        }
    }
    // The counterpart: under the right name, attributes and text included, the custom colours are
    // taken and read back unchanged.
    Project project;
    project.matrices = {one_of_everything()};
    project.matrices[0].customColors = raw("CUSTOM-COLORS", {{"a", "1"}}, {text_node("x")});
    auto written = write_checked_project_xml(project, true);
    ASSERT_TRUE(written.has_value()) << format_matrix_file_error(written.error());
    auto read = parse_project(*written);
    ASSERT_TRUE(read.has_value()) << format_matrix_file_error(read.error());
    EXPECT_TRUE(*read == project);
}

TEST(WriterTest, CheckedWriterRefusesRepeatedAttributeNames) {
    Project project;
    // The repeated name is not next to its first use, so comparing neighbours would not find it.
    project.attributes = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
    auto written = write_checked_project_xml(project, true);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(format_matrix_file_error(written.error()),
              "format error: attribute name \"a\" is repeated on <ACH-MATRICES>");
    // A long list, where the names are not compared pairwise.
    AttrList many;
    for (int i = 0; i < 40; ++i) {
        many.push_back({"n" + std::to_string(i), ""});
    }
    project.attributes = many;
    // The root and the kept element now share all forty names, which is allowed because each
    // element is checked by itself.
    project.extra = {raw("K", many)};
    EXPECT_TRUE(write_checked_project_xml(project, true).has_value());
    // Repeats a name from the middle of the list, at the very end.
    project.extra[0].attributes.push_back({"n17", ""});
    written = write_checked_project_xml(project, true);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(format_matrix_file_error(written.error()),
              "format error: attribute name \"n17\" is repeated on <K>");
    // The same name on two elements is no repeat.
    project.extra = {raw("K", {{"a", ""}}, {element_node(raw("K", {{"a", ""}}))})};
    EXPECT_TRUE(write_checked_project_xml(project, true).has_value());
}

TEST(WriterTest, CheckedWriterNamesTheFirstBadNameAndOnlyWhatIsWritten) {
    Project project;
    project.matrices = {one_of_everything()};
    // The names are set in another order than they are written in. Hypotheses come before rows,
    // and the root's kept elements after all matrices, so the first error follows the document and
    // not the order of these lines.
    project.matrices[0].evidence[0].attributes = {{"second bad", ""}};
    project.matrices[0].hypotheses[0].extra = {raw("first bad")};
    project.extra = {raw("third bad")};
    auto written = write_checked_project_xml(project, true);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(format_matrix_file_error(written.error()),
              "format error: element name \"first bad\" is not an XML name");

    // Without the marker the extension element, and the names it holds, are not written.
    Project extension;
    extension.matrices = {one_of_everything()};
    extension.matrices[0].veltraneAttributes = {{"a b", ""}};
    extension.matrices[0].veltraneExtra = {raw("c d")};
    auto without_marker = write_checked_project_xml(extension, false);
    ASSERT_TRUE(without_marker.has_value());
    // Both bad names sit in the extension element, so without it the checked writer must give the
    // same text as the unchecked one.
    EXPECT_EQ(*without_marker, write_project_xml(extension, false));
}

// The check holds names to the reader's rules: a name passes exactly when the written document
// reads back with that name, for names around every character up to U+3100 and at the bounds of
// the name characters beyond.
TEST(WriterTest, CheckedWriterTakesExactlyTheNamesThatReadBack) {
    std::vector<char32_t> code_points;
    // Starts at 1, which leaves out the zero character. The surrogates are no code points that
    // UTF-8 can hold, so the list below steps from U+D7FF to U+E000.
    for (char32_t cp = 1; cp < 0x3100; ++cp) {
        code_points.push_back(cp);
    }
    for (char32_t cp : std::initializer_list<char32_t>{
             0xD7FF, 0xE000, 0xF8FF, 0xF900, 0xFDCF, 0xFDD0, 0xFDEF, 0xFDF0, 0xFFFD, 0xFFFE, 0xFFFF,
             0x10000, 0xEFFFF, 0xF0000, 0x10FFFF}) {
        code_points.push_back(cp);
    }
    // Encodes by hand, so the names do not depend on the library's own encoder. For U+20AC the
    // three-byte branch gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
    auto utf8 = [](char32_t cp) {
        std::string out;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        } else if (cp < 0x10000) {
            out +=
                {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | (cp >> 18)),
                    static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        }
        return out;
    };
    std::size_t taken = 0;
    for (char32_t cp : code_points) {
        // The character is tried first and second in the name, because XML allows more characters
        // after the first position than in it. A digit, for one, fails in front and passes behind.
        for (const std::string& name : {utf8(cp) + "a", "a" + utf8(cp)}) {
            SCOPED_TRACE(quoted_form(name));
            Project project;
            // The same name serves for the element and for its attribute, so one document tests
            // both.
            project.extra = {raw(name, {{name, "v"}})};
            auto written = write_checked_project_xml(project, true);
            auto read = parse_project(write_project_xml(project, true));
            // Parsing without an error is not enough. The name "a " can parse as a plain a, with
            // the space taken as a separator, so the names themselves are compared.
            const bool reads_back = read && read->extra.size() == 1 &&
                                    read->extra[0].name == name &&
                                    read->extra[0].attributes == project.extra[0].attributes;
            EXPECT_EQ(written.has_value(), reads_back);
            taken += written.has_value() ? 1 : 0;
        }
    }
    // Not a vacuous agreement: most of these are names.
    EXPECT_GT(taken, code_points.size());
}

TEST(WriterTest, EncodesUtf16BigEndianWithByteOrderMark) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Characters above U+FFFF become a surrogate pair. For U+1F600, taking off 0x10000 leaves
    // 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00. A U+FEFF in
    // the text is content: it is encoded like any other character, after the mark that is written
    // anyway.
    const std::vector<Case> cases = {
        {"", bytes({0xFE, 0xFF})},
        {"<a", bytes({0xFE, 0xFF, 0x00, '<', 0x00, 'a'})},
        {"\xC3\xA9", bytes({0xFE, 0xFF, 0x00, 0xE9})},
        {"\xE2\x82\xAC", bytes({0xFE, 0xFF, 0x20, 0xAC})},
        {"\xEF\xBB\xBF", bytes({0xFE, 0xFF, 0xFE, 0xFF})},
        {"\xF0\x9F\x98\x80", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})},
        {"\xF4\x8F\xBF\xBF", bytes({0xFE, 0xFF, 0xDB, 0xFF, 0xDF, 0xFF})},
        {std::string("a\0b", 3), bytes({0xFE, 0xFF, 0x00, 'a', 0x00, 0x00, 0x00, 'b'})},
        // Runs of eight ASCII bytes and more, around and between other characters.
        {"abcdefgh\xC3\xA9ijklmnopq",
         bytes({0xFE, 0xFF, 0,   'a', 0,   'b',  0,    'c', 0,   'd', 0,   'e', 0,
                'f',  0,    'g', 0,   'h', 0x00, 0xE9, 0,   'i', 0,   'j', 0,   'k',
                0,    'l',  0,   'm', 0,   'n',  0,    'o', 0,   'p', 0,   'q'})},
        {"\xC3\xA9"
         "1234567",
         bytes({0xFE, 0xFF, 0x00, 0xE9, 0, '1', 0, '2', 0, '3', 0, '4', 0, '5', 0, '6', 0, '7'})},
    };
    for (const Case& c : cases) {
        auto encoded = encode_utf16be(c.text);
        ASSERT_TRUE(encoded.has_value()) << quoted_form(c.text);
        EXPECT_EQ(*encoded, c.encoded);
    }
}

// Opening refuses a project by the size of the file that saving would write, so the count must be
// that size exactly, whatever the writer escapes and however the characters are encoded.
TEST(WriterTest, WrittenFileSizeIsTheSizeOfTheFileSavingWrites) {
    std::vector<Project> projects = {Project{}, default_project()};
    // Mixes characters whose size in the file has little to do with their size in memory: an
    // ampersand grows to five characters or ten bytes, the euro sign shrinks from three bytes to
    // two, and the emoji stays at four.
    Project escaped;
    escaped.title = "<&>\"' \r\t\n caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    escaped.attributes = {{"a", "\t\n\r<&>\"'"}};
    escaped.extra = {raw("K", {{"b", "\xF0\x90\x8D\x88"}},
                         {text_node("]]>\r"), element_node(raw("L")), text_node("\xC2\xA0")})};
    projects.push_back(escaped);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Three projects stand in front of these, so "project 10" in a failure message is the one
        // from seed 8.
        projects.push_back(test_support::RandomProjectBuilder(seed).project());
    }
    for (std::size_t i = 0; i < projects.size(); ++i) {
        for (bool marker : {true, false}) {
            SCOPED_TRACE("project " + std::to_string(i) + (marker ? " with" : " without") +
                         " the marker");
            EXPECT_EQ(written_file_size(projects[i], marker),
                      encode_utf16be(write_project_xml(projects[i], marker)).value().size());
        }
    }
}

TEST(WriterTest, EncodingRefusesTextThatIsNotUtf8AndNamesTheFirstIllFormedSequence) {
    struct Case {
        std::string text;
        // Offset of the first byte of the bad sequence, even where a later byte gives it away: in
        // the last case the z at offset 6 cuts short a sequence that starts at 4. Without a value
        // the text must be accepted.
        std::optional<std::size_t> bad_at;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", std::nullopt},
        {"ab\xC3", 2},               // cut off at the end
        {"ab\xF0\x9F\x98", 2},       // a four-byte sequence cut off at the end
        {"a\xC0\xAF", 1},            // overlong form of "/"
        {"ab\xED\xA0\x80", 2},       // a surrogate
        {"\xF4\x90\x80\x80", 0},     // above U+10FFFF
        {"ok\x80", 2},               // stray continuation byte
        {"abcdefghijk\x80", 11},     // after a run of eight ASCII bytes
        {"\xC3\xA9\xFF\xC3\xA9", 2}, // invalid lead byte after a good character
        {"\xE2\x82\xAC"
         "a\xE2\x82"
         "z",
         4}, // a sequence cut short by an ASCII byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(quoted_form(c.text));
        auto encoded = encode_utf16be(c.text);
        if (!c.bad_at) {
            EXPECT_TRUE(encoded.has_value());
            // There is no error to look at when the encoding succeeded.
            continue;
        }
        ASSERT_FALSE(encoded.has_value());
        EXPECT_EQ(format_matrix_file_error(encoded.error()),
                  "encoding error: writer produced non-UTF-8: invalid byte sequence at byte "
                  "position " +
                      std::to_string(*c.bad_at));
    }
}

TEST(WriterTest, GzipMemberHasFixedHeaderAndRoundTrips) {
    Project project;
    // The encoded project takes 10320 bytes: 2 for the mark, 314 for the empty document, 10000 for
    // the x's and 4 for the emoji. That is more than two chunks of gunzip, so its loop runs
    // several times.
    project.title = std::string(5000, 'x') + "\xF0\x9F\x98\x80";
    const std::vector<std::string> inputs = {
        "", "a", encode_utf16be(write_project_xml(project, true)).value()};
    for (const std::string& input : inputs) {
        auto gz = gzip_bytes(input);
        ASSERT_TRUE(gz.has_value());
        const std::string& member = *gz;
        // Ten bytes of header and eight of trailer, before any compressed data. The reads from the
        // end further down rely on this size, which is why the check is an ASSERT.
        ASSERT_GE(member.size(), 18u);
        // Flags and time stamp are zero and the system byte is 0xFF, for unknown, so the header
        // says nothing about when or where the file was written.
        EXPECT_EQ(member.substr(0, 10),
                  bytes({0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
        EXPECT_TRUE(gunzip(member) == input);
        // Starts at the highest byte and shifts it up, as the trailer is little-endian: the bytes
        // 50 28 00 00 give 0x2850, which is 10320.
        auto le32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i) {
                v = (v << 8) | static_cast<unsigned char>(member[at + i]);
            }
            return v;
        };
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
        // The trailer holds the checksum of the uncompressed input, followed by its length.
        EXPECT_EQ(le32(member.size() - 8), crc);
        EXPECT_EQ(le32(member.size() - 4), input.size());
    }
}

TEST(WriterTest, GzipIsDeflateAtLevelSix) {
    // The same bytes through zlib's own raw deflate at level 6 give the same body.
    std::string input;
    for (int i = 0; i < 20000; ++i) {
        // The numbers run 0, 919, 838 and so on, and repeat after 1000 steps, so the 77800 bytes
        // offer the compressor many matches. The largest product, 158372081, fits an int.
        input += std::to_string(i * 7919 % 1000) + ",";
    }
    auto gz = gzip_bytes(input);
    ASSERT_TRUE(gz.has_value());
    // Negative window bits ask zlib for raw deflate data without header or trailer.
    const std::string body = test_zlib::deflated(input, {.level = 6, .window_bits = -MAX_WBITS});
    // Leaves out the ten header bytes and the eight trailer bytes, 18 in all. Another level or
    // strategy could still unpack to the same input, so the compressed bytes themselves are
    // compared.
    EXPECT_EQ(gz->substr(10, gz->size() - 18), body);
}

} // namespace
} // namespace veltrane
