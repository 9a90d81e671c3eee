// Malformed XML that the reader must refuse as an xml error with its place, beside well-formed
// neighbours of each case that must still read, and what the reader skips without looking.

#include "reader_test_support.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"

#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

namespace veltrane {
namespace {

using testing_support::in_root;
using testing_support::parse_message;
using testing_support::parse_ok;

using MalformedCase = testing_support::ErrorCase;

// The fixture holds no state. It ties the single test body below to the tables that follow, so a
// new malformed case needs one more row in a table and no new test code.
class MalformedXmlTest : public testing::TestWithParam<MalformedCase> {};

// The whole message is compared, so a row fixes the error kind, the wording, the line and the
// column together. If the reader accepts the text, parse_message yields "(no error)", which
// matches no row, so a wrongly accepted text fails here as well.
TEST_P(MalformedXmlTest, IsAnXmlErrorWithItsPlace) {
    EXPECT_EQ(parse_message(GetParam().text), GetParam().message) << GetParam().text;
}

// GoogleTest calls this for each row to build the last part of the test name. Labels must
// therefore be unique within one instantiation and made of letters, digits or underscores, which
// is why they are written as joined words.
auto label = [](const auto& info) { return info.param.label; };

// The content goes in unescaped, so callers can pass markup, references or broken text. It is a
// std::string and not a C string, so a NUL inside it keeps its place and does not cut the document
// short.
std::string title(const std::string& content) {
    return in_root("<PROJECT-TITLE>" + content + "</PROJECT-TITLE>");
}

// in_root puts content at column 15 and <PROJECT-TITLE> puts it at column 30.
INSTANTIATE_TEST_SUITE_P(
    CDataEndInText, MalformedXmlTest,
    testing::Values(MalformedCase{"InLeaf", title("a ]]> b"),
                                  "xml error: ']]>' in character data at line 1, column 32"},
                    MalformedCase{"AfterMoreBrackets", in_root("<NOTE>x]]]>y</NOTE>"),
                                  "xml error: ']]>' in character data at line 1, column 23"},
                    MalformedCase{"DirectlyInContainer", in_root("\n ]]>"),
                                  "xml error: ']]>' in character data at line 2, column 2"}),
    label);

// The target is reserved in other mixes of upper and lower case too, and the message repeats it as
// spelled. The place is that of the opening '<', not of the name: "<!DOCTYPE x [" fills columns 1
// to 13, so the instruction in the internal subset is reported at column 14.
INSTANTIATE_TEST_SUITE_P(
    ReservedTargets, MalformedXmlTest,
    testing::Values(
        MalformedCase{"CapitalsAtStart", "<?XML version=\"1.0\"?><ACH-MATRICES/>",
                      "xml error: processing instruction target XML is reserved at line 1, "
                      "column 1"},
        MalformedCase{"MixedCaseInRoot", in_root("\n<?xmL x?>"),
                      "xml error: processing instruction target xmL is reserved at line 2, "
                      "column 1"},
        MalformedCase{"InLeaf", title("<?Xml?>"),
                      "xml error: processing instruction target Xml is reserved at line 1, "
                      "column 30"},
        MalformedCase{"InInternalSubset", "<!DOCTYPE x [<?XmL a?>]><ACH-MATRICES/>",
                      "xml error: processing instruction target XmL is reserved at line 1, "
                      "column 14"}),
    label);

// Two kinds of place occur here. A missing name or a missing end is reported where the construct
// opens, while a stray character is reported where it stands. In BracketInDeclaration the inner
// declaration starts at column 14 and its 15 characters reach column 28, so the ']' is at 29. In
// LiteralNotClosed the open quote swallows that bracket and all that follows, so the error falls
// back to column 14, the start of the declaration.
INSTANTIATE_TEST_SUITE_P(
    DocumentTypeDeclarations, MalformedXmlTest,
    testing::Values(
        MalformedCase{"NoName", "<!DOCTYPE><ACH-MATRICES/>",
                      "xml error: document type declaration without a name at line 1, column 1"},
        MalformedCase{"NoSpaceBeforeName", "<!DOCTYPEx><ACH-MATRICES/>",
                      "xml error: document type declaration without a name at line 1, column 1"},
        MalformedCase{"OnlySpace", "<!DOCTYPE  [ ]><ACH-MATRICES/>",
                      "xml error: document type declaration without a name at line 1, column 1"},
        MalformedCase{"StrayClosingBracket", "<!DOCTYPE x]><ACH-MATRICES/>",
                      "xml error: unexpected ']' in document type declaration at line 1, "
                      "column 12"},
        MalformedCase{"StrayCharacter", "<!DOCTYPE x SYSTEM \"a\" #><ACH-MATRICES/>",
                      "xml error: unexpected character in document type declaration at line 1, "
                      "column 24"},
        MalformedCase{"NestedBrackets", "<!DOCTYPE x [[]]><ACH-MATRICES/>",
                      "xml error: unexpected markup in the internal subset at line 1, column 14"},
        MalformedCase{"SecondSubset", "<!DOCTYPE x [] []><ACH-MATRICES/>",
                      "xml error: unexpected character after the internal subset at line 1, "
                      "column 16"},
        MalformedCase{"SubsetNotClosed", "<!DOCTYPE x [<!ENTITY e 'a'>><ACH-MATRICES/>",
                      "xml error: unexpected markup in the internal subset at line 1, column 29"},
        MalformedCase{"SubsetNeverEnds", "<!DOCTYPE x [ ",
                      "xml error: document type declaration not closed at line 1, column 1"},
        MalformedCase{"LiteralNotClosed", "<!DOCTYPE x [<!ENTITY e 'a]>\n<ACH-MATRICES/>",
                      "xml error: markup declaration not closed at line 1, column 14"},
        MalformedCase{"BracketInDeclaration", "<!DOCTYPE x [<!ELEMENT x ANY]>\n<ACH-MATRICES/>",
                      "xml error: markup declaration not closed at line 1, column 29"},
        MalformedCase{"DeclarationInDeclaration",
                      "<!DOCTYPE x [<!ELEMENT x <!ELEMENT y ANY>]><ACH-MATRICES/>",
                      "xml error: markup declaration not closed at line 1, column 26"},
        MalformedCase{"UnknownDeclaration", "<!DOCTYPE x [<!FOO x>]><ACH-MATRICES/>",
                      "xml error: unexpected markup in the internal subset at line 1, column 14"},
        MalformedCase{"TextInSubset", "<!DOCTYPE x [ word ]><ACH-MATRICES/>",
                      "xml error: unexpected markup in the internal subset at line 1, column 15"},
        MalformedCase{"CommentNotClosed", "<!DOCTYPE x [<!-- ]><ACH-MATRICES/>",
                      "xml error: comment not closed at line 1, column 14"},
        MalformedCase{"BadParameterEntityReference", "<!DOCTYPE x [%e]><ACH-MATRICES/>",
                      "xml error: malformed parameter-entity reference in the internal subset "
                      "at line 1, column 14"},
        MalformedCase{"InRoot", in_root("<!DOCTYPE>"),
                      "xml error: document type declaration without a name at line 1, column "
                      "15"}),
    label);

// A bad first character of an element, end tag or instruction name is reported at the '<', but a
// bad attribute name at the name itself. A bad later character in an element or attribute name is
// reported where it stands: in "<A" plus U+00D7 the '<' is at 15, so the sign is at 17. References
// are reported at their '&'. The literal in ElementMiddle is split because a hex escape takes as
// many hex digits as follow, and would otherwise swallow the B.
INSTANTIATE_TEST_SUITE_P(
    Names, MalformedXmlTest,
    testing::Values(
        // U+00D7 (multiplication sign) is no name character; U+00B7 and U+0300 may not start a
        // name; U+F0000 lies beyond the name characters.
        MalformedCase{"ElementStart", in_root("<\xC3\x97/>"),
                      "xml error: invalid element name after '<' at line 1, column 15"},
        MalformedCase{"ElementMiddle",
                      in_root("<A\xC3\x97"
                              "B/>"),
                      "xml error: unexpected character in element name at line 1, column 17"},
        MalformedCase{"ElementStartsWithMiddleDot", in_root("<\xC2\xB7/>"),
                      "xml error: invalid element name after '<' at line 1, column 15"},
        MalformedCase{"ElementStartsWithCombiningMark", in_root("<\xCC\x80/>"),
                      "xml error: invalid element name after '<' at line 1, column 15"},
        MalformedCase{"ElementBeyondNameCharacters", in_root("<\xF3\xB0\x80\x80/>"),
                      "xml error: invalid element name after '<' at line 1, column 15"},
        MalformedCase{"RootNameWithBadByte", "<ACH-MATRICES\xC3\x97/>",
                      "xml error: unexpected character in element name at line 1, column 14"},
        MalformedCase{"EndTag", in_root("<A></\xC3\x97>"),
                      "xml error: invalid end tag name at line 1, column 18"},
        MalformedCase{"AttributeStart", in_root("<KEPT \xC3\x97='1'/>"),
                      "xml error: invalid attribute name at line 1, column 21"},
        MalformedCase{"AttributeMiddle", in_root("<KEPT a\xC3\x97='1'/>"),
                      "xml error: unexpected character in attribute name at line 1, column 22"},
        MalformedCase{"ProcessingInstructionTarget", in_root("<?\xC3\x97 x?>"),
                      "xml error: invalid processing instruction target at line 1, column 15"},
        MalformedCase{"DoctypeName", "<!DOCTYPE \xC3\x97><ACH-MATRICES/>",
                      "xml error: document type declaration without a name at line 1, column 1"},
        MalformedCase{"ReferenceStartsWithDigit", title("&1a;"),
                      "xml error: invalid name in reference &1a; at line 1, column 30"},
        MalformedCase{"ReferenceStartsWithHyphen", title("x&-a;"),
                      "xml error: invalid name in reference &-a; at line 1, column 31"},
        MalformedCase{"ReferenceWithBadCharacter", title("&a\xC3\x97;"),
                      "xml error: invalid name in reference &a\xC3\x97; at line 1, column 30"},
        MalformedCase{"ReferenceInKeptElement", in_root("<NOTE>&a!;</NOTE>"),
                      "xml error: invalid name in reference &a!; at line 1, column 21"},
        // Control characters are text, but never name characters.
        MalformedCase{"ReferenceWithControl", title("&a\x0E;"),
                      "xml error: invalid name in reference &a\x0E; at line 1, column 30"},
        MalformedCase{"ElementWithControl", in_root("<A\x01/>"),
                      "xml error: unexpected character in element name at line 1, column 17"},
        MalformedCase{"ProcessingInstructionTargetWithControl", in_root("<?pi\x01?>"),
                      "xml error: unexpected character after processing instruction target at "
                      "line 1, column 19"}),
    label);

// The C0 controls XML 1.0 has no raw form for, U+FFFE and U+FFFF. Files hold them raw (a manual
// line break pasted from a word processor is a vertical tab), so they read as text wherever text
// may stand.
std::vector<std::string> characters_outside_xml() {
    // The result has 31 one-character strings: the 32 codes below 0x20 less tab, line feed and
    // carriage return, plus the two noncharacters added after the loop.
    std::vector<std::string> characters;
    // Starting at 0 puts NUL in the list. The count-and-character constructor used below makes a
    // string of length 1 even for NUL, where a C string would come out empty.
    for (char c = 0; c < 0x20; ++c) {
        if (c != '\t' && c != '\n' && c != '\r') {
            characters.emplace_back(1, c);
        }
    }
    // These are the UTF-8 forms of U+FFFE and U+FFFF, three bytes each, so the list also covers
    // characters that are longer than one byte.
    characters.emplace_back("\xEF\xBF\xBE");
    characters.emplace_back("\xEF\xBF\xBF");
    return characters;
}

// Makes unprintable characters readable in failure output. Each byte becomes two digits and a
// space, so U+FFFE gives "EF BF BE " with a trailing space.
std::string bytes_in_hex(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Plain char may be signed, in which case 0xEF would be negative and the shift below would
        // give a negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        out += {kHex[byte >> 4], kHex[byte & 0xF], ' '};
    }
    return out;
}

// Returns a marker when the project does not have the expected shape, so that a mismatch shows up
// as a failed comparison.
std::string kept_text(const Project& project) {
    // The order matters: both sizes are checked before anything is indexed, and is_text comes
    // before std::get, which throws when the variant holds another alternative.
    if (project.extra.size() != 1 || project.extra[0].children.size() != 1 ||
        !project.extra[0].children[0].is_text()) {
        return "(no single kept text)";
    }
    return std::get<std::string>(project.extra[0].children[0].value);
}

// Like kept_text, this gives a marker when there is not exactly one attribute, so an attribute
// that was dropped or split in two fails the comparison and is not indexed blindly.
std::string first_attribute_value(const AttrList& attributes) {
    return attributes.size() == 1 ? attributes[0].value : "(no single attribute)";
}

// Runs each of the 31 characters through each of the 12 places below, 372 documents in all. A new
// place needs only a row with three functions: one to build the document, one to pick out the
// result and one to say what it should be.
TEST(CharactersOutsideXml, ReadAsWrittenWhereverTextMayStand) {
    struct Place {
        std::string label;
        // The document with the character c in this place, and what the reader holds of it.
        std::string (*document)(const std::string& c);
        // A plain function pointer, as are its neighbours, so the lambdas stored in a Place must
        // not capture anything.
        std::string (*held)(const Project& project);
        // What it should hold: the character with the text around it, or only that text when the
        // place is skipped.
        std::string (*expected)(const std::string& c);
    };
    auto title_of = [](const Project& p) { return p.title; };
    auto root_attribute = [](const Project& p) { return first_attribute_value(p.attributes); };
    // The number of kept elements is checked before indexing, because parse_ok returns an empty
    // Project after a failed parse and the test goes on running.
    auto kept_attribute = [](const Project& p) {
        return p.extra.size() == 1 ? first_attribute_value(p.extra[0].attributes) : "(no kept)";
    };
    auto joined = [](const std::string& c) { return "a" + c + "b"; };
    auto alone = [](const std::string& c) { return c; };
    // Documents for skipped places either put the character between an a and a b or hold "ab" as
    // the whole title. A character that leaked into the text would make the title longer than
    // these two letters.
    auto skipped = [](const std::string&) { return std::string("ab"); };
    // In the leaf text and CDATA rows the character has a letter on each side. The rows that put
    // it after a reference check that resolving the reference does not end the run or drop what
    // follows, and there the character is the last one of the value.
    const std::vector<Place> places = {
        {"LeafText", [](const std::string& c) { return title("a" + c + "b"); }, title_of, joined},
        {"LeafTextAfterReference", [](const std::string& c) { return title("&amp;" + c); },
         title_of, [](const std::string& c) { return "&" + c; }},
        {"LeafCData", [](const std::string& c) { return title("a<![CDATA[" + c + "]]>b"); },
         title_of, joined},
        {"KeptText", [](const std::string& c) { return in_root("<NOTE>" + c + "</NOTE>"); },
         kept_text, alone},
        {"RootAttribute", [](const std::string& c) { return "<ACH-MATRICES a=\"" + c + "\"/>"; },
         root_attribute, alone},
        {"KeptAttributeAfterReference",
         [](const std::string& c) { return in_root("<NOTE a='&lt;" + c + "'/>"); }, kept_attribute,
         [](const std::string& c) { return "<" + c; }},
        {"CommentInLeaf", [](const std::string& c) { return title("a<!--" + c + "-->b"); },
         title_of, skipped},
        {"ProcessingInstructionInLeaf",
         [](const std::string& c) { return title("a<?pi " + c + "?>b"); }, title_of, skipped},
        {"CommentInContainer",
         [](const std::string& c) {
             // The comment stands directly inside the root, where loose text is a format error. If
             // its content were taken for text, most of these characters would make the parse fail
             // and not merely change the title.
             return in_root("<!--" + c + "--><PROJECT-TITLE>ab</PROJECT-TITLE>");
         },
         title_of, skipped},
        {"CommentBeforeRoot", [](const std::string& c) { return "<!--" + c + "-->" + title("ab"); },
         title_of, skipped},
        {"Declaration",
         [](const std::string& c) { return "<?xml version=\"1.0\" " + c + "?>" + title("ab"); },
         title_of, skipped},
        {"DoctypeLiteralAndSubsetComment",
         [](const std::string& c) {
             // The character is used twice, in the quoted system identifier and in a comment in
             // the internal subset, so one document covers both ways of skipping over it.
             return "<!DOCTYPE x SYSTEM '" + c + "' [<!-- " + c + " -->]>" + title("ab");
         },
         title_of, skipped},
    };
    for (const std::string& c : characters_outside_xml()) {
        for (const Place& place : places) {
            // The trace names the place and the bytes, since the compared strings may look alike
            // when printed.
            SCOPED_TRACE(place.label + " with " + bytes_in_hex(c));
            // The checks do not stop the loops, so one run reports each failing pair. A failed
            // parse is reported by parse_ok first and then usually again by this comparison.
            EXPECT_EQ(place.held(parse_ok(place.document(c))), place.expected(c));
        }
    }
}

TEST(CharactersOutsideXml, BlankOnesSeparateMarkupAsWhiteSpace) {
    // A vertical tab and a form feed are white space for trimming: they may stand where white
    // space is skipped.
    EXPECT_EQ(parse_ok(" \x0B\n<ACH-MATRICES/>").lastIndex, "0");
    // One blank character stands before the child element and the other after it, both directly
    // inside the root, where text would be refused.
    EXPECT_EQ(
        parse_ok(in_root("\x0C" + std::string("<PROJECT-TITLE>t</PROJECT-TITLE>") + "\x0B")).title,
        "t");
    // The others are text, which a container does not hold.
    EXPECT_EQ(parse_message(in_root("\x01")),
              "format error: unexpected text directly inside <ACH-MATRICES>");
    // The same character gives another message before the root than inside it, but both are format
    // errors without a place, unlike the xml errors above.
    EXPECT_EQ(parse_message("\x01<ACH-MATRICES/>"),
              "format error: non-whitespace text outside the root element");
}

// A NUL is one UTF-16 code unit like any other: the decoder hands it on as a NUL byte and the
// reader keeps it.
TEST(CharactersOutsideXml, NulInUtf16FilesIsKept) {
    // The explicit length 3 is needed because the constructor from a C string would stop at the
    // NUL and leave just "a".
    const std::string text = title(std::string("a\0b", 3));
    // These two bytes are the big-endian byte order mark. The little-endian text has none, so its
    // first bytes are 3C 00.
    std::string big_endian = "\xFE\xFF";
    std::string little_endian; // recognised by its first unit, '<'
    // Putting a zero byte before or after each char is a correct UTF-16 encoding only because the
    // text is ASCII. For example, 'a' becomes 00 61 or 61 00, and the NUL becomes two zero bytes.
    for (char c : text) {
        big_endian += {'\0', c};
        little_endian += {c, '\0'};
    }
    for (const std::string& bytes : {big_endian, little_endian}) {
        auto decoded = decode_file_bytes(bytes);
        // This must be an ASSERT, because the next line dereferences the result, which is allowed
        // only when it holds a value.
        ASSERT_TRUE(decoded) << format_matrix_file_error(decoded.error());
        EXPECT_EQ(parse_ok(*decoded).title, std::string("a\0b", 3));
    }
}

TEST(CharactersOutsideXml, ReferencesToThemStillRead) {
    // Mixes decimal and hexadecimal forms. 65535 is 0xFFFF, which reads as the UTF-8 bytes EF BF
    // BF.
    EXPECT_EQ(parse_ok(title("&#1;&#x0B;&#xFFFE;&#65535;")).title,
              "\x01\x0B\xEF\xBF\xBE\xEF\xBF\xBF");
    // Only the character reference to NUL has no character to stand for.
    EXPECT_EQ(parse_message(title("&#0;")), "format error: unresolvable character reference &#0;");
    // Nor is a control character a digit.
    EXPECT_EQ(parse_message(title("&#\x0E;")),
              "format error: unresolvable character reference &#\x0E;");
    // In an attribute value the odd name is reported as an unknown entity, with a place, while the
    // same kind of name in element text is an invalid name in a reference. The opening tag up to
    // the quote takes 17 columns, so the '&' is at 18.
    EXPECT_EQ(parse_message("<ACH-MATRICES a='&a\x03;'/>"),
              "xml error: unknown entity &a\x03; in an attribute value at line 1, column 18");
}

// Close relatives of the cases above that are well-formed.
TEST(WellFormedXml, NeighboursOfTheRefusedCasesRead) {
    // The only check is the one inside parse_ok, which prints the text on failure. The rows stay
    // just inside the rules: "]]" and ">" kept apart by a space or by two CDATA sections, targets
    // xm and xmlx that are not exactly xml, brackets and markup hidden in quotes or comments
    // within the subset, and U+00B7 and U+0300 after the first character of a name.
    for (const std::string& text : std::vector<std::string>{
             title("a ]] > ]> ]]"),
             title("tab\tline\ncr\r\xC2\x85\xEF\xBF\xBD\xEF\xBB\xBF\xEE\x80\x80\xF0\x90\x80\x80"),
             title("<![CDATA[]]]]><![CDATA[>]]>"),
             "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a\"?><?xm?><?xmlx?><ACH-MATRICES/>",
             "<!DOCTYPE ACH-MATRICES SYSTEM \"a.dtd\"><ACH-MATRICES/>",
             "<!DOCTYPE x PUBLIC \"-//A//EN\" 'b.dtd' [\n <!ELEMENT x (#PCDATA|y)*>\n"
             " <!ATTLIST x a CDATA #IMPLIED>\n %pe;\n <?pi ok?>\n <!-- ] -->\n"
             " <!NOTATION n SYSTEM \"n\">\n <!ENTITY e \"<b>]]>\">\n] >\n<ACH-MATRICES/>",
             "<!DOCTYPE x[]><ACH-MATRICES/>",
             in_root("<\xC3\xA9t\xC3\xA9 \xE6\x97\xA5='1' a\xC2\xB7\xCC\x80-.9=''/>"
                     "<A\xC2\xB7></A\xC2\xB7>"
                     "<_\xF0\x90\x80\x80:x/><?\xC3\xA9 pi?>"),
         }) {
        (void)parse_ok(text);
    }
}

TEST(WellFormedXml, NonAsciiNamesAreReadAsWritten) {
    Project project = parse_ok(in_root("<\xC3\xA9t\xC3\xA9 \xE6\x97\xA5='1'/>"));
    // An ASSERT, since the lines below index the first kept element.
    ASSERT_EQ(project.extra.size(), 1u);
    EXPECT_EQ(project.extra[0].name, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(project.extra[0].attributes, (AttrList{{"\xE6\x97\xA5", "1"}}));
    // A well-formed name that is no entity the reader knows stays the reader's own error.
    EXPECT_EQ(parse_message(title("&\xC3\xA9;")), "format error: unknown entity &\xC3\xA9;");
}

// What the reader skips without looking stays skipped.
TEST(WellFormedXml, SkippedPartsAreNotChecked) {
    // Once the root has closed, the rest is not parsed. The tail holds things refused elsewhere in
    // this file: a ']]>', a reserved target, a declaration without a name and a bad element name.
    EXPECT_EQ(parse_ok("<ACH-MATRICES/>\x01 ]]> <?XML?> <!DOCTYPE> <\xC3\x97>").matrices.size(),
              0u);
    // The same holds for a root closed by an end tag, not just for a self-closing one.
    EXPECT_EQ(parse_ok("<ACH-MATRICES></ACH-MATRICES>\x01<!DOCTYPE x]>").matrices.size(), 0u);
    // Misplaced declarations and their pseudo-attributes are dropped.
    EXPECT_EQ(parse_ok(in_root("<?xml version='9' bogus?>" +
                               std::string("<PROJECT-TITLE>a<?xml x?>b</PROJECT-TITLE>")))
                  .title,
              "ab");
    // Character references to characters XML does not allow as text are admitted.
    EXPECT_EQ(parse_ok(title("&#1;&#xFFFE;")).title, "\x01\xEF\xBF\xBE");
    // Attribute values resolve such references too, not only element text.
    EXPECT_EQ(parse_ok("<ACH-MATRICES a='&#x1F;'/>").attributes, (AttrList{{"a", "\x1F"}}));
    // Entities declared in an internal subset stay unresolved.
    EXPECT_EQ(parse_message("<!DOCTYPE x [<!ENTITY e 'v'>]>" + title("&e;")),
              "format error: unknown entity &e;");
    // Text before the root that is not white space keeps its format error.
    EXPECT_EQ(parse_message("\x01<ACH-MATRICES/>"),
              "format error: non-whitespace text outside the root element");
}

} // namespace
} // namespace veltrane
