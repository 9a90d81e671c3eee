#include "reader_test_support.hpp"
#include "veltrane/reader.hpp"

#include <gtest/gtest.h>
#include <string>

namespace veltrane {
namespace {

using testing_support::element_node;
using testing_support::in_root;
using testing_support::parse_message;
using testing_support::parse_ok;
using testing_support::text_node;

using testing_support::ErrorCase;

class DocumentErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(DocumentErrorTest, GivesTheMessage) {
    EXPECT_EQ(parse_message(GetParam().text), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Prolog, DocumentErrorTest,
    testing::Values(
        ErrorCase{"EmptyText", "", "format error: document contains no root element"},
        ErrorCase{"OnlyProlog", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n<!DOCTYPE x>\n",
                  "format error: document contains no root element"},
        ErrorCase{"LetterBeforeRoot", "x<ACH-MATRICES/>",
                  "format error: non-whitespace text outside the root element"},
        ErrorCase{"NulBeforeRoot", std::string("\0<ACH-MATRICES/>", 16),
                  "format error: non-whitespace text outside the root element"},
        ErrorCase{"SmallLetterRoot", "<ach-matrices/>",
                  "format error: root element is \"ach-matrices\", expected \"ACH-MATRICES\""},
        ErrorCase{"PrefixedRoot", "<x:ACH-MATRICES>",
                  "format error: root element is \"x:ACH-MATRICES\", expected \"ACH-MATRICES\""},
        ErrorCase{"EndTagBeforeRoot", "</ACH-MATRICES>",
                  "xml error: end tag </ACH-MATRICES> without an open element at line 1, "
                  "column 1"}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    RootContent, DocumentErrorTest,
    testing::Values(
        ErrorCase{"NeverClosed", "<ACH-MATRICES>\n  <MATRIX/>\n",
                  "format error: unexpected end of file in <ACH-MATRICES>"},
        ErrorCase{"OtherEndTag", "<ACH-MATRICES>\n</MATRIX>",
                  "xml error: end tag </MATRIX> does not match the open element <ACH-MATRICES> "
                  "at line 2, column 1"},
        ErrorCase{"WordInRoot", in_root(" word "),
                  "format error: unexpected text directly inside <ACH-MATRICES>"},
        ErrorCase{"SpaceCData", in_root("<![CDATA[ ]]>"),
                  "format error: unexpected character data directly inside <ACH-MATRICES>"},
        ErrorCase{"SpaceReference", in_root("&#32;"),
                  "format error: unexpected character data directly inside <ACH-MATRICES>"},
        ErrorCase{"SecondClassification",
                  in_root("<CLASSIFICATION>a</CLASSIFICATION><CLASSIFICATION/>"),
                  "format error: <ACH-MATRICES> has more than one <CLASSIFICATION> child"},
        ErrorCase{"SecondLastIndex",
                  in_root("<LAST-INDEX>1</LAST-INDEX><LAST-INDEX>2</LAST-INDEX>"),
                  "format error: <ACH-MATRICES> has more than one <LAST-INDEX> child"},
        // The second copy is read before it is counted, so its own fault is the one given.
        ErrorCase{"SecondClassificationWithAttribute",
                  in_root("<CLASSIFICATION>a</CLASSIFICATION><CLASSIFICATION x=\"1\">b"
                          "</CLASSIFICATION>"),
                  "format error: attributes on leaf element <CLASSIFICATION> are not part of the "
                  "format"},
        ErrorCase{"SelfClosingLeafWithAttribute", in_root("<PROJECT-TITLE a='1'/>"),
                  "format error: attributes on leaf element <PROJECT-TITLE> are not part of the "
                  "format"},
        ErrorCase{"LeafWithMalformedAttribute", in_root("<PROJECT-TITLE a>t</PROJECT-TITLE>"),
                  "format error: attributes on leaf element <PROJECT-TITLE> are not part of the "
                  "format"},
        ErrorCase{"ElementInLeaf", in_root("<PROJECT-TITLE>a<B/>b</PROJECT-TITLE>"),
                  "format error: element <B> inside leaf element <PROJECT-TITLE>"},
        ErrorCase{"LeafNeverClosed", "<ACH-MATRICES><PROJECT-TITLE>abc",
                  "format error: unexpected end of file in <PROJECT-TITLE>"},
        ErrorCase{"KeptNeverClosed", "<ACH-MATRICES><KEPT><INNER>text",
                  "format error: unexpected end of file in <INNER>"}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    References, DocumentErrorTest,
    testing::Values(ErrorCase{"Nbsp", in_root("<PROJECT-TITLE>a&nbsp;b</PROJECT-TITLE>"),
                              "format error: unknown entity &nbsp;"},
                    ErrorCase{"CapitalLt", in_root("<PROJECT-TITLE>&LT;</PROJECT-TITLE>"),
                              "format error: unknown entity &LT;"},
                    ErrorCase{"EmptyName", in_root("<PROJECT-TITLE>&;</PROJECT-TITLE>"),
                              "format error: unknown entity &;"},
                    ErrorCase{"DeclaredEntity",
                              "<!DOCTYPE ACH-MATRICES [<!ENTITY e \"x\">]>" +
                                  in_root("<PROJECT-TITLE>&e;</PROJECT-TITLE>"),
                              "format error: unknown entity &e;"},
                    ErrorCase{"InKeptElement", in_root("<KEPT>&bogus;</KEPT>"),
                              "format error: unknown entity &bogus;"},
                    ErrorCase{"Zero", in_root("<PROJECT-TITLE>&#0;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#0;"},
                    ErrorCase{"CapitalX", in_root("<PROJECT-TITLE>&#X41;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#X41;"},
                    ErrorCase{"EmptyNumber", in_root("<PROJECT-TITLE>&#;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#;"},
                    ErrorCase{"EmptyHex", in_root("<PROJECT-TITLE>&#x;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#x;"},
                    ErrorCase{"Sign", in_root("<PROJECT-TITLE>&#+65;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#+65;"},
                    ErrorCase{"HexDigitInDecimal", in_root("<PROJECT-TITLE>&#6a;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#6a;"},
                    ErrorCase{"Surrogate", in_root("<PROJECT-TITLE>&#xDFFF;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#xDFFF;"},
                    ErrorCase{"AboveUnicode", in_root("<PROJECT-TITLE>&#x110000;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#x110000;"},
                    ErrorCase{"Beyond32Bits",
                              in_root("<PROJECT-TITLE>&#4294967361;</PROJECT-TITLE>"),
                              "format error: unresolvable character reference &#4294967361;"},
                    ErrorCase{"NotClosed", in_root("<PROJECT-TITLE>a &amp b</PROJECT-TITLE>"),
                              "xml error: reference not closed by ';' at line 1, column 32"},
                    // After references that resolve, so that part of the text is already built.
                    ErrorCase{"UnknownAfterResolved",
                              in_root("<PROJECT-TITLE>&amp;&lt;x&nbsp;</PROJECT-TITLE>"),
                              "format error: unknown entity &nbsp;"},
                    ErrorCase{"BadNameAfterResolved",
                              in_root("<PROJECT-TITLE>&amp;&1x;</PROJECT-TITLE>"),
                              "xml error: invalid name in reference &1x; at line 1, column 35"}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    MalformedXml, DocumentErrorTest,
    testing::Values(
        ErrorCase{"RepeatedAttribute", "<ACH-MATRICES a=\"1\" b=\"2\" a=\"3\"/>",
                  "xml error: repeated attribute a at line 1, column 27"},
        ErrorCase{"UnknownEntityInAttribute", "<ACH-MATRICES a=\"&nbsp;\"/>",
                  "xml error: unknown entity &nbsp; in an attribute value at line 1, column 18"},
        ErrorCase{"BadCharacterReferenceInAttribute", "<ACH-MATRICES a=\"&#0;\"/>",
                  "xml error: invalid character reference &#0; in an attribute value at line 1, "
                  "column 18"},
        ErrorCase{"OpenAmpersandInAttribute", "<ACH-MATRICES a=\"x & y\"/>",
                  "xml error: reference not closed by ';' in an attribute value at line 1, "
                  "column 20"},
        ErrorCase{"LessThanInAttribute", "<ACH-MATRICES a=\"<\"/>",
                  "xml error: '<' in an attribute value at line 1, column 18"},
        ErrorCase{"UnquotedValue", "<ACH-MATRICES a=1/>",
                  "xml error: value of attribute a is not quoted at line 1, column 15"},
        ErrorCase{"AttributeWithoutValue", in_root("<KEPT checked/>"),
                  "xml error: attribute checked has no value at line 1, column 21"},
        ErrorCase{"AttributesRunTogether", in_root("<KEPT a='1'b='2'/>"),
                  "xml error: attributes must be separated by white space at line 1, column 26"},
        ErrorCase{"TagNeverClosed", "<ACH-MATRICES a=\"1\"",
                  "xml error: unexpected end of input in a tag at line 1, column 1"},
        ErrorCase{"CommentNeverClosed", "<ACH-MATRICES><!-- x",
                  "xml error: comment not closed at line 1, column 15"},
        ErrorCase{"CDataNeverClosed", in_root("<NOTE><![CDATA[x</NOTE>"),
                  "xml error: CDATA section not closed at line 1, column 21"},
        ErrorCase{"BadElementName", "<ACH-MATRICES>\r\n\t< KEPT/>",
                  "xml error: invalid element name after '<' at line 2, column 2"},
        ErrorCase{"UnknownBangMarkup", "<!ELEMENT x ANY><ACH-MATRICES/>",
                  "xml error: unknown markup after '<!' at line 1, column 1"},
        ErrorCase{"LoneLessThanAtEnd", "<ACH-MATRICES><",
                  "xml error: unexpected end of input after '<' at line 1, column 15"}),
    [](const auto& info) { return info.param.label; });

TEST(DocumentRoot, SelfClosingRootIsTheDefaultProjectWithItsAttributes) {
    Project project = parse_ok("<ACH-MATRICES version=\"2\" xmlns:v=\"urn:x\"/>");
    Project expected = default_project();
    expected.attributes = {{"version", "2"}, {"xmlns:v", "urn:x"}};
    EXPECT_EQ(project, expected);
    EXPECT_EQ(project.lastIndex, "0");
}

TEST(DocumentRoot, RootWithEndTagHasEmptyLastIndexUnlessGiven) {
    EXPECT_EQ(parse_ok("<ACH-MATRICES></ACH-MATRICES>"), Project{});
    EXPECT_EQ(parse_ok(in_root("<LAST-INDEX>12</LAST-INDEX>")).lastIndex, "12");
}

TEST(DocumentRoot, PrologAndTrailingContentAreNotRead) {
    for (const std::string text : {
             "\xEF\xBB\xBF<ACH-MATRICES/>",
             "\r\n<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- a -- comment -->\n"
             "<!DOCTYPE ACH-MATRICES [<!ENTITY e \"x>y\"> <!-- ] > -->]>\n<?tool run?>"
             "<![CDATA[skipped]]>&skipped;\xC2\xA0\xE3\x80\x80<ACH-MATRICES/>",
             "<ACH-MATRICES/><ACH-MATRICES/>garbage & <",
             "<ACH-MATRICES></ACH-MATRICES  >\n</unopened><",
         }) {
        EXPECT_EQ(parse_ok(text).matrices.size(), 0u) << text;
    }
}

TEST(DocumentRoot, InterpretedLeavesAndKeptElementsAreHeld) {
    Project project =
        parse_ok("<ACH-MATRICES a=\"1\">\n"
                 "  <!-- layout whitespace and comments between children are dropped -->\n"
                 "  <CLASSIFICATION>SECRET</CLASSIFICATION>\n"
                 "  <PROJECT-TITLE>Title</PROJECT-TITLE>\xE3\x80\x80\n"
                 "  <?pi?><LAST-INDEX>3</LAST-INDEX>\n"
                 "  <x:MATRIX/>\n"
                 "  <MATRIX/>\n"
                 "  <matrix/>\n"
                 "</ACH-MATRICES>");
    EXPECT_EQ(project.attributes, (AttrList{{"a", "1"}}));
    EXPECT_EQ(project.classification, "SECRET");
    EXPECT_EQ(project.title, "Title");
    EXPECT_EQ(project.lastIndex, "3");
    EXPECT_EQ(project.matrices.size(), 1u);
    ASSERT_EQ(project.extra.size(), 2u);
    EXPECT_EQ(project.extra[0], (RawElement{"x:MATRIX", {}, {}}));
    EXPECT_EQ(project.extra[1], (RawElement{"matrix", {}, {}}));
}

struct LeafCase {
    std::string label;
    std::string content;
    std::string text;
};

void PrintTo(const LeafCase& c, std::ostream* os) {
    *os << c.label;
}

class LeafTextTest : public testing::TestWithParam<LeafCase> {};

TEST_P(LeafTextTest, GivesTheTextAsRead) {
    EXPECT_EQ(parse_ok(in_root(GetParam().content)).title, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeafTextTest,
    testing::Values(
        LeafCase{"SelfClosing", "<PROJECT-TITLE/>", ""},
        LeafCase{"SpaceOnlyTag", "<PROJECT-TITLE \n></PROJECT-TITLE>", ""},
        LeafCase{"CommentJoins", "<PROJECT-TITLE>a<!--c-->b</PROJECT-TITLE>", "ab"},
        LeafCase{"InstructionJoins", "<PROJECT-TITLE>a<?pi x?>b</PROJECT-TITLE>", "ab"},
        LeafCase{"SpacesKept", "<PROJECT-TITLE>  word  </PROJECT-TITLE>", "  word  "},
        LeafCase{"Ampersand", "<PROJECT-TITLE>this &amp; that</PROJECT-TITLE>", "this & that"},
        LeafCase{"Predefined", "<PROJECT-TITLE>&lt;&gt;&apos;&quot;</PROJECT-TITLE>", "<>'\""},
        LeafCase{"CharacterReferences",
                 "<PROJECT-TITLE>&#x41;&#66;&#x00e9;&#x1F600;&#128512;</PROJECT-TITLE>",
                 "AB\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        LeafCase{"ControlCharacterReference", "<PROJECT-TITLE>&#1;&#13;</PROJECT-TITLE>", "\x01\r"},
        LeafCase{"CDataIsLiteral", "<PROJECT-TITLE><![CDATA[<b>&amp;</b>]]></PROJECT-TITLE>",
                 "<b>&amp;</b>"},
        LeafCase{"LineEnds", "<PROJECT-TITLE>a\r\nb\rc\n\rd</PROJECT-TITLE>", "a\nb\nc\n\nd"},
        LeafCase{"LineEndsInCData", "<PROJECT-TITLE><![CDATA[a\r\nb\r]]>\n</PROJECT-TITLE>",
                 "a\nb\n\n"},
        LeafCase{"GreaterThanInText", "<PROJECT-TITLE>a > b ]> c ]]</PROJECT-TITLE>",
                 "a > b ]> c ]]"},
        // A leaf of one run, the usual case, read the same as one of several pieces.
        LeafCase{"LineEndsInOnlyCData", "<PROJECT-TITLE><![CDATA[a\rb\r\n]]></PROJECT-TITLE>",
                 "a\nb\n"},
        LeafCase{"LineEndAfterALongRun",
                 "<PROJECT-TITLE>" + std::string(40, 'x') + "\r</PROJECT-TITLE>",
                 std::string(40, 'x') + "\n"},
        LeafCase{"TextThenComment", "<PROJECT-TITLE>a<!--c--></PROJECT-TITLE>", "a"},
        LeafCase{"ReferencesAmongText",
                 "<PROJECT-TITLE>a&lt;b&#x41;&amp;\tc]d&#233;</PROJECT-TITLE>",
                 "a<bA&\tc]d\xC3\xA9"},
        LeafCase{"ReferenceThenLineEnd", "<PROJECT-TITLE>&amp;\r\nx</PROJECT-TITLE>", "&\nx"},
        LeafCase{"EmptyWithEndTag", "<PROJECT-TITLE></PROJECT-TITLE>", ""}),
    [](const auto& info) { return info.param.label; });

TEST(KeptElement, KeepsTextNodesBetweenChildrenAndJoinsAcrossComments) {
    Project project = parse_ok(in_root("<v:EXTRA v:id=\"7\">\n"
                                       "  <ITEM>one<!-- dropped -->two</ITEM>\n"
                                       "  <EMPTY a='1'/>tail &amp; <![CDATA[<raw>]]>\r\n"
                                       "  <ITEM></ITEM></v:EXTRA>"));
    ASSERT_EQ(project.extra.size(), 1u);
    RawElement item{"ITEM", {}, {text_node("onetwo")}};
    RawElement expected{"v:EXTRA",
                        {{"v:id", "7"}},
                        {text_node("\n  "), element_node(item), text_node("\n  "),
                         element_node(RawElement{"EMPTY", {{"a", "1"}}, {}}),
                         text_node("tail & <raw>\n  "), element_node(RawElement{"ITEM", {}, {}})}};
    EXPECT_EQ(project.extra[0], expected);
}

TEST(KeptElement, SelfClosingAndEmptyFormsAreEqual) {
    Project project = parse_ok(in_root("<K a=\"1\"/><K a=\"1\"></K><K a=\"1\"><!--x--></K>"));
    ASSERT_EQ(project.extra.size(), 3u);
    EXPECT_EQ(project.extra[0], project.extra[1]);
    EXPECT_EQ(project.extra[0], project.extra[2]);
    EXPECT_TRUE(project.extra[0].children.empty());
}

TEST(KeptElement, AttributeValuesAreNormalised) {
    Project project = parse_ok(in_root(
        "<K first = 'say \"hi\"' second=\"a\tb\nc\r\nd\re\" third=\"&#10;&#9;&#13;&lt;&amp;&gt;"
        "&apos;&quot;&#xE9;\" empty=\"\"/>"));
    ASSERT_EQ(project.extra.size(), 1u);
    EXPECT_EQ(project.extra[0].attributes, (AttrList{{"first", "say \"hi\""},
                                                     {"second", "a b c d e"},
                                                     {"third", "\n\t\r<&>'\"\xC3\xA9"},
                                                     {"empty", ""}}));
}

// Builds a document whose innermost kept element sits at the given depth (the root is depth 1).
std::string nested_document(std::size_t depth) {
    std::string text = "<ACH-MATRICES>";
    for (std::size_t i = 1; i < depth; ++i) {
        text += "<K>";
    }
    for (std::size_t i = 1; i < depth; ++i) {
        text += "</K>";
    }
    return text + "</ACH-MATRICES>";
}

TEST(KeptElement, NestingIsLimited) {
    Project project = parse_ok(nested_document(kMaxElementDepth));
    ASSERT_EQ(project.extra.size(), 1u);
    std::size_t depth = 2;
    const RawElement* element = &project.extra[0];
    while (!element->children.empty()) {
        element = &std::get<RawElement>(element->children[0].value);
        ++depth;
    }
    EXPECT_EQ(depth, kMaxElementDepth);

    const std::string refusal = "format error: element <K> is nested more than " +
                                std::to_string(kMaxElementDepth) + " levels deep";
    EXPECT_EQ(parse_message(nested_document(kMaxElementDepth + 1)), refusal);
    // Far deeper than any stack would allow if each level cost a frame.
    EXPECT_EQ(parse_message(nested_document(200000)), refusal);
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

TEST(KeptElement, RepeatsAreFoundInLongAttributeLists) {
    std::string tag = "<K";
    AttrList expected;
    for (int i = 0; i < 40; ++i) {
        tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        expected.push_back({"a" + std::to_string(i), std::to_string(i)});
    }
    Project project = testing_support::parse_ok(testing_support::in_root(tag + "/>"));
    ASSERT_EQ(project.extra.size(), 1u);
    EXPECT_EQ(project.extra[0].attributes, expected);

    std::string message =
        testing_support::parse_message(testing_support::in_root(tag + " a3='x'/>"));
    EXPECT_TRUE(message.starts_with("xml error: repeated attribute a3 at line 1, column "))
        << message;
}

} // namespace
} // namespace veltrane

namespace veltrane {
namespace {

// The reader is meant for decoded text, but bytes that are not UTF-8 must not make it fail
// unsafely; a sequence cut short at the end of a text run once ran past that run's end.
TEST(DocumentRoot, TextThatIsNotUtf8IsHandledSafely) {
    for (const std::string text :
         {"\xC9", "\xC9<ACH-MATRICES/>", "<ACH-MATRICES>\xC9</ACH-MATRICES>",
          "<ACH-MATRICES><MATRIX><HYPOTHESIS/><EVIDENCE><VALUES>C,\xC9</VALUES></EVIDENCE>"
          "</MATRIX></ACH-MATRICES>",
          "<ACH-MATRICES><MATRIX><EVIDENCE><FLAG>\xF0\x9F</FLAG></EVIDENCE></MATRIX>"
          "</ACH-MATRICES>"}) {
        EXPECT_NO_THROW((void)parse_project(text)) << text;
    }
}

} // namespace
} // namespace veltrane
