#include "commands/json_text.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace veltrane {
namespace {

std::string float_text(double value) {
    std::string out;
    JsonAppender appender(out);
    write_json_float(appender, value);
    return out;
}

std::string string_text(std::string_view text) {
    std::string out;
    JsonAppender appender(out);
    write_json_string(appender, text);
    return out;
}

// Values whose text from the JSON library has one digit more than needed to read back.
TEST(JsonFloat, WritesTheShortestTextWhereTheLibraryWritesALongerOne) {
    struct Case {
        double value;
        const char* library;
        const char* shortest;
    };
    const std::vector<Case> cases = {
        {-2.2184874961635632, "-2.2184874961635632", "-2.218487496163563"},
        {16.363679478710772, "16.363679478710772", "16.36367947871077"},
        {-4.1125903931710734, "-4.1125903931710734", "-4.112590393171073"},
        {-1.3032556594119309, "-1.3032556594119309", "-1.303255659411931"},
        {7.6628864526571014, "7.6628864526571014", "7.662886452657101"},
        {2.3871552257471772e+174, "2.3871552257471772e+174", "2.387155225747177e+174"},
        {4.1821174491174943e-119, "4.1821174491174943e-119", "4.182117449117494e-119"},
        {3.8431613707897696e+16, "3.8431613707897696e+16", "3.84316137078977e+16"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nlohmann::ordered_json(c.value).dump(), c.library) << "the library changed";
        EXPECT_EQ(float_text(c.value), c.shortest);
        EXPECT_EQ(std::strtod(c.shortest, nullptr), c.value) << c.shortest;
    }
}

// Where the digits agree, the notation is the library's: fixed point with at least one decimal
// between 1e-5 and 1e15, else an exponent of at least two digits with its sign.
TEST(JsonFloat, KeepsTheLibrarysNotation) {
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {-2.0, "-2.0"},
        {100.0, "100.0"},
        {12.78753600952829, "12.78753600952829"},
        {-0.22276394711152253, "-0.22276394711152253"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000123, "0.000123"},
        {1.5e-7, "1.5e-07"},
        {1e14, "100000000000000.0"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {1.25e15, "1.25e+15"},
        {1e308, "1e+308"},
        {1.5e300, "1.5e+300"},
        {-1e-100, "-1e-100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_text(c.value), c.text) << c.text;
        if (std::isfinite(c.value)) {
            EXPECT_EQ(float_text(c.value), nlohmann::ordered_json(c.value).dump());
        }
    }
}

// The text with the digits of its significand masked: its notation.
std::string shape(const std::string& text) {
    std::string masked = text;
    for (std::size_t i = 0; i < masked.size() && masked[i] != 'e'; ++i) {
        if (masked[i] >= '0' && masked[i] <= '9') {
            masked[i] = '#';
        }
    }
    return masked;
}

// Any double: the text reads back to it, and it is the library's text unless shorter or nearer.
TEST(JsonFloat, RandomValuesReadBackAndDifferFromTheLibraryOnlyInTheirDigits) {
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> score(-60.0, 60.0);
    int shorter = 0;
    for (int i = 0; i < 200000; ++i) {
        double value;
        if (i % 2 == 0) {
            const std::uint64_t bits = rng();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) {
                continue;
            }
        } else {
            value = score(rng);
        }
        const std::string ours = float_text(value);
        const std::string library = nlohmann::ordered_json(value).dump();
        ASSERT_EQ(std::strtod(ours.c_str(), nullptr), value) << ours;
        if (ours.size() == library.size()) {
            // A digit nearer the value, the notation unchanged.
            ASSERT_EQ(shape(ours), shape(library)) << ours << " vs " << library;
        } else {
            ASSERT_LT(ours.size(), library.size()) << ours << " vs " << library;
            ++shorter;
        }
    }
    EXPECT_GT(shorter, 0);
}

TEST(JsonString, EscapesAsTheLibraryDoes) {
    const std::vector<std::string> cases = {
        "",
        "plain text",
        "quote \" backslash \\ slash /",
        std::string("\x00\x01\x08\x09\x0A\x0B\x0C\x0D\x1F\x20\x7F", 11),
        "caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\xA8 \xF0\x9F\x98\x80",
        "\xC3\xA9\n\"",
        "tab\tend",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(string_text(text), nlohmann::ordered_json(text).dump()) << text;
    }
}

TEST(JsonString, RefusesWhatIsNotUtf8WithTheLibrarysError) {
    for (const std::string text :
         {"\xFF", "ok \xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\"\xE2\x82"}) {
        std::string library;
        try {
            (void)nlohmann::ordered_json(text).dump();
        } catch (const nlohmann::json::exception& error) {
            library = error.what();
        }
        ASSERT_FALSE(library.empty());
        try {
            (void)string_text(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const nlohmann::json::exception& error) {
            EXPECT_EQ(error.what(), library);
        }
    }
}

TEST(JsonText, IsMeasuredExactlyAndKeepsRoomForTheEnvelope) {
    const JsonText text = write_json_text([](auto& out) {
        out.append("{\"a\":");
        write_json_string(out, "x\ny");
        out.append(",\"b\":");
        write_json_float(out, 0.1);
        out.append(",\"c\":");
        write_json_integer(out, -42);
        out.append(",\"d\":");
        write_json_bool(out, true);
        out.push('}');
    });
    EXPECT_EQ(text.text(), R"({"a":"x\ny","b":0.1,"c":-42,"d":true})");
    EXPECT_GE(text.text().capacity(), text.text().size() + kAnswerEnvelopeRoom);
}

} // namespace
} // namespace veltrane
