#include "commands/json_outline.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veltrane {
namespace {

using ::testing::ElementsAre;

TEST(JsonOutline, MembersOfTheTopObjectViewTheirTextAsWritten) {
    const std::string text =
        "\xEF\xBB\xBF { \"a\\u0062\" :\t[1, {\"x\": 2E400}]\n, \"c\":\"\\/\",\"a\\u0062\":-0 }\r\n";
    auto outline = outline_json(text, 8);
    ASSERT_TRUE(outline) << outline.error().description;
    EXPECT_EQ(outline->kind, JsonKind::Object);
    ASSERT_EQ(outline->members.size(), 3u);
    const JsonMember& first = outline->members[0];
    EXPECT_EQ(first.key, "ab");
    EXPECT_EQ(first.key_text, "\"a\\u0062\"");
    EXPECT_EQ(first.value_text, "[1, {\"x\": 2E400}]");
    EXPECT_EQ(first.kind, JsonKind::Array);
    EXPECT_EQ(outline->members[1].key, "c");
    EXPECT_EQ(outline->members[1].value_text, "\"\\/\"");
    EXPECT_EQ(outline->members[1].kind, JsonKind::String);
    EXPECT_EQ(outline->members[2].key, "ab"); // a repeated key is given as written
    EXPECT_EQ(outline->members[2].value_text, "-0");
    EXPECT_EQ(outline->members[2].kind, JsonKind::Number);
}

struct KindCase {
    const char* text;
    JsonKind kind;
};

TEST(JsonOutline, AnyValueMayStandAlone) {
    for (const KindCase& c :
         {KindCase{" [] ", JsonKind::Array}, KindCase{"{}", JsonKind::Object},
          KindCase{"1E400", JsonKind::Number}, KindCase{"-0.0e-0", JsonKind::Number},
          KindCase{"\"\"", JsonKind::String}, KindCase{"null", JsonKind::Literal},
          KindCase{"\n\tfalse\r ", JsonKind::Literal}}) {
        auto outline = outline_json(c.text, 8);
        ASSERT_TRUE(outline) << c.text << ": " << outline.error().description;
        EXPECT_EQ(outline->kind, c.kind) << c.text;
        EXPECT_TRUE(outline->members.empty()) << c.text;
    }
}

struct FaultCase {
    std::string text;
    const char* description;
};

TEST(JsonOutline, FaultsNameLineColumnAndWhatWasWrong) {
    const std::vector<FaultCase> cases = {
        {"", "parse error at line 1, column 1: unexpected end of text; expected a value"},
        {"  ", "parse error at line 1, column 3: unexpected end of text; expected a value"},
        {"{\n  \"recent\": [,]\n}",
         "parse error at line 2, column 14: unexpected ','; expected a value"},
        {"{\r\n\"a\"::1}", "parse error at line 2, column 5: unexpected ':'; expected a value"},
        {R"({"a":1} {})",
         "parse error at line 1, column 9: unexpected '{'; expected the end of the text"},
        {R"({"a" 1})", "parse error at line 1, column 6: unexpected '1'; expected ':'"},
        {R"({"a":1,})", "parse error at line 1, column 8: unexpected '}'; expected a key"},
        {"{1:2}", "parse error at line 1, column 2: unexpected '1'; expected a key or '}'"},
        {R"({"a":1 "b":2})",
         "parse error at line 1, column 8: unexpected '\"'; expected ',' or '}'"},
        {R"({"a":1)",
         "parse error at line 1, column 7: unexpected end of text; expected ',' or '}'"},
        {"[1 2]", "parse error at line 1, column 4: unexpected '2'; expected ',' or ']'"},
        {"[1,]", "parse error at line 1, column 4: unexpected ']'; expected a value"},
        {"-", "parse error at line 1, column 2: invalid number: a digit must follow '-'"},
        {"-a", "parse error at line 1, column 2: invalid number: a digit must follow '-'"},
        {"1.", "parse error at line 1, column 3: invalid number: a digit must follow the decimal "
               "point"},
        {"1e+", "parse error at line 1, column 4: invalid number: a digit must follow the "
                "exponent mark"},
        {"01", "parse error at line 1, column 2: unexpected '1'; expected the end of the text"},
        {"+1", "parse error at line 1, column 1: unexpected '+'; expected a value"},
        {"nul", "parse error at line 1, column 1: invalid literal; expected true, false or null"},
        {"True", "parse error at line 1, column 1: unexpected 'T'; expected a value"},
        {"\"ab", "parse error at line 1, column 1: invalid string: the text ends before its "
                 "closing quotation mark"},
        {"\"a\x01\"",
         "parse error at line 1, column 3: invalid string: control character U+0001 must be "
         "escaped"},
        {std::string("[\"\0\"]", 5), "parse error at line 1, column 3: invalid string: control "
                                     "character U+0000 must be escaped"},
        {R"("\x")", "parse error at line 1, column 2: invalid string: 'x' after a backslash is no "
                    "escape"},
        {"\"\\", "parse error at line 1, column 2: invalid string: the text ends within an escape"},
        {R"("\u00g0")",
         "parse error at line 1, column 2: invalid string: '\\u' must be followed by "
         "four hexadecimal digits"},
        {R"("\udc00")", "parse error at line 1, column 2: invalid string: the low surrogate U+DC00 "
                        "follows no high surrogate"},
        {R"("\ud800x")", "parse error at line 1, column 2: invalid string: the high surrogate "
                         "U+D800 must be followed by the escape of a low surrogate"},
        {R"("\uD800\u0041")", "parse error at line 1, column 2: invalid string: the high "
                              "surrogate U+D800 must be followed by the escape of a low "
                              "surrogate"},
        {"\xC3\xA9", "parse error at line 1, column 1: unexpected '\xC3\xA9'; expected a value"},
        {"\x7F", "parse error at line 1, column 1: unexpected U+007F; expected a value"},
        {"1\v", "parse error at line 1, column 2: unexpected U+000B; expected the end of the text"},
    };
    for (const FaultCase& c : cases) {
        auto outline = outline_json(c.text, 8);
        ASSERT_FALSE(outline) << c.text;
        EXPECT_EQ(outline.error().kind, JsonFault::Kind::Syntax) << c.text;
        EXPECT_EQ(outline.error().description, c.description) << c.text;
    }
}

TEST(JsonOutline, NestingBeyondTheBoundIsItsOwnFault) {
    EXPECT_TRUE(outline_json(R"({"a":[{"b":[]}]})", 4));
    EXPECT_TRUE(outline_json("[[[]],[[]]]", 3));
    for (const char* deep : {R"({"a":[{"b":[[]]}]})", "[[[[[", "[[[[[1]]]]]"}) {
        auto outline = outline_json(deep, 4);
        ASSERT_FALSE(outline) << deep;
        EXPECT_EQ(outline.error().kind, JsonFault::Kind::TooDeep) << deep;
    }
    // What comes first decides: a syntax fault before the level past the bound.
    auto broken_first = outline_json("[1 [[[[[", 2);
    ASSERT_FALSE(broken_first);
    EXPECT_EQ(broken_first.error().kind, JsonFault::Kind::Syntax);
}

TEST(JsonOutline, ArrayStringsAreDecodedAndOtherElementsSkipped) {
    EXPECT_THAT(json_array_strings(
                    R"([ "a\n\"\\", 1E400, ["b"], {"c":"d"}, "\ud83d\ude00\u00e9\/", null, "" ])"),
                ElementsAre("a\n\"\\", "\xF0\x9F\x98\x80\xC3\xA9/", ""));
    EXPECT_TRUE(json_array_strings("[]").empty());
    EXPECT_TRUE(json_array_strings("[\n]").empty());
}

} // namespace
} // namespace veltrane
