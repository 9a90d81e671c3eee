#include "random_project.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"
#include "veltrane/writer.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// Field by field, so that a failure names the part that differs.
void expect_same_project(const Project& expected, const Project& actual) {
    EXPECT_TRUE(expected.attributes == actual.attributes) << "project attributes";
    EXPECT_EQ(expected.classification, actual.classification);
    EXPECT_EQ(expected.title, actual.title);
    EXPECT_EQ(expected.lastIndex, actual.lastIndex);
    EXPECT_TRUE(expected.extra == actual.extra) << "project kept elements";
    ASSERT_EQ(expected.matrices.size(), actual.matrices.size());
    for (std::size_t m = 0; m < expected.matrices.size(); ++m) {
        SCOPED_TRACE("matrix " + std::to_string(m));
        const Matrix& e = expected.matrices[m];
        const Matrix& a = actual.matrices[m];
        EXPECT_TRUE(e.attributes == a.attributes) << "matrix attributes";
        EXPECT_EQ(e.name, a.name);
        EXPECT_EQ(e.sort, a.sort);
        EXPECT_EQ(e.colorScheme, a.colorScheme);
        EXPECT_TRUE(e.customColors == a.customColors) << "customColors";
        EXPECT_TRUE(e.columns == a.columns) << "columns";
        EXPECT_TRUE(e.hypotheses == a.hypotheses) << "hypotheses";
        EXPECT_EQ(e.ratingsQuestion, a.ratingsQuestion);
        EXPECT_TRUE(e.veltraneAttributes == a.veltraneAttributes) << "veltraneAttributes";
        EXPECT_TRUE(e.veltraneExtra == a.veltraneExtra) << "veltraneExtra";
        EXPECT_TRUE(e.extra == a.extra) << "matrix kept elements";
        ASSERT_EQ(e.evidence.size(), a.evidence.size());
        for (std::size_t r = 0; r < e.evidence.size(); ++r) {
            SCOPED_TRACE("row " + std::to_string(r));
            const Evidence& er = e.evidence[r];
            const Evidence& ar = a.evidence[r];
            EXPECT_TRUE(er.attributes == ar.attributes) << "row attributes";
            EXPECT_EQ(er.number, ar.number);
            EXPECT_EQ(er.code, ar.code);
            EXPECT_EQ(er.name, ar.name);
            EXPECT_EQ(er.date, ar.date);
            EXPECT_EQ(er.time, ar.time);
            EXPECT_EQ(er.link, ar.link);
            EXPECT_EQ(er.notes, ar.notes);
            EXPECT_EQ(er.type, ar.type);
            EXPECT_EQ(er.credibility, ar.credibility);
            EXPECT_EQ(er.relevance, ar.relevance);
            EXPECT_EQ(er.flag, ar.flag);
            EXPECT_EQ(er.values, ar.values);
            EXPECT_TRUE(er.extra == ar.extra) << "row kept elements";
        }
    }
}

Project read_back(const std::string& bytes) {
    auto text = decode_file_bytes(bytes);
    EXPECT_TRUE(text.has_value()) << format_matrix_file_error(text.error());
    if (!text) {
        return {};
    }
    auto project = parse_project(*text);
    EXPECT_TRUE(project.has_value()) << format_matrix_file_error(project.error());
    return project ? *project : Project{};
}

Project random_project(unsigned seed) {
    test_support::RandomProjectBuilder builder(seed);
    Project project = builder.project();
    if (seed % 10 == 0) {
        // A long chain of kept elements, far below the reader's depth limit of the file.
        project.extra.push_back(builder.kept_chain(static_cast<int>(kMaxElementDepth) - 10));
    }
    return project;
}

constexpr unsigned kSeeds = 80;

TEST(RoundTripTest, RandomProjectsComeBackFromBothFileForms) {
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Project project = random_project(seed);
        std::string bytes = encode_utf16be(write_project_xml(project, true)).value();
        expect_same_project(project, read_back(bytes));
        auto gz = gzip_bytes(bytes);
        ASSERT_TRUE(gz.has_value());
        expect_same_project(project, read_back(*gz));
    }
}

// Prose long enough to pass the decoder's staging buffer many times over, mostly ASCII with
// typographic quotes and the odd accented letter, symbol or emoji.
Project prose_project(unsigned seed) {
    static const char* const kWords[] = {
        "the",
        "source\xE2\x80\x99s",
        "report",
        "didn\xE2\x80\x99t",
        "confirm",
        "caf\xC3\xA9",
        "\xE2\x80\x9Cquoted\xE2\x80\x9D",
        "\xE2\x82\xAC",
        "\xE3\x83\xBC",
        "\xF0\x9F\x98\x80",
        "analyst",
        "it\xE2\x80\x99s",
    };
    std::mt19937 random(seed);
    Project project = default_project();
    Matrix matrix;
    matrix.name = "Prose";
    matrix.hypotheses = {Hypothesis{{}, "One", {}}, Hypothesis{{}, "Two", {}}};
    for (int r = 0; r < 2000; ++r) {
        Evidence row;
        row.name = "Row " + std::to_string(r);
        std::string notes;
        for (std::uint32_t w = random() % 12; w > 0; --w) {
            notes += kWords[random() % std::size(kWords)];
            notes += ' ';
        }
        row.notes = notes;
        row.values = {static_cast<Cell>(random() % 5), kNotApplicable};
        matrix.evidence.push_back(row);
    }
    project.matrices = {matrix};
    return project;
}

// The files of seeds 17 and 135 each hold a decoding step that ends a character past a partial
// block of ASCII, begun just short of the end of the decoder's staging buffer.
TEST(RoundTripTest, LongProseComesBackFromBothFileForms) {
    for (unsigned seed : {1u, 17u, 135u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Project project = prose_project(seed);
        std::string bytes = encode_utf16be(write_project_xml(project, true)).value();
        expect_same_project(project, read_back(bytes));
        auto gz = gzip_bytes(bytes);
        ASSERT_TRUE(gz.has_value());
        expect_same_project(project, read_back(*gz));
    }
}

// Every C0 control (NUL included), U+FFFE and U+FFFF, in texts and attribute values of every
// kind, come back from both file forms.
TEST(RoundTripTest, ControlCharactersAndNoncharactersComeBack) {
    std::string odd = "a";
    for (char c = 0; c < 0x20; ++c) {
        odd.push_back(c);
    }
    odd += "b\xEF\xBF\xBE\xEF\xBF\xBF";
    Project project;
    project.title = odd;
    project.attributes = {{"k", odd}};
    Matrix matrix;
    matrix.name = odd;
    matrix.hypotheses = {Hypothesis{{{"h", odd}}, odd, {}}};
    Evidence row;
    row.notes = odd;
    row.values = {kNotApplicable};
    row.extra = {RawElement{"NOTE", {{"n", odd}}, {RawNode{odd}}}};
    matrix.evidence = {row};
    project.matrices = {matrix};
    std::string bytes = encode_utf16be(write_project_xml(project, true)).value();
    expect_same_project(project, read_back(bytes));
    auto gz = gzip_bytes(bytes);
    ASSERT_TRUE(gz.has_value());
    expect_same_project(project, read_back(*gz));
}

TEST(RoundTripTest, WithoutTheMarkerOnlyTheExtensionElementIsLost) {
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Project project = random_project(seed);
        Project expected = project;
        for (Matrix& matrix : expected.matrices) {
            matrix.ratingsQuestion = RatingsQuestion::LegacyConsistency;
            matrix.veltraneAttributes.clear();
            matrix.veltraneExtra.clear();
        }
        expect_same_project(expected,
                            read_back(encode_utf16be(write_project_xml(project, false)).value()));
    }
}

// Runs xmllint (libxml2) on the file and gives what it writes back as UTF-8, or the failure.
struct LintResult {
    int status = -1;
    std::string reserialised;
};

LintResult xmllint_reserialise(const fs::path& file) {
    std::string command = "xmllint --nonet --encode UTF-8 '" + file.string() + "' 2>/dev/null";
    LintResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 65536> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.reserialised.append(buffer.data(), n);
    }
    result.status = ::pclose(pipe);
    return result;
}

// libxml2 must find every written file well-formed UTF-16 XML with the same texts and attributes:
// what it writes back, read by our reader, is the project that was written.
TEST(RoundTripTest, LibXml2ReadsTheSameDocument) {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
        GTEST_FAIL() << "xmllint (libxml2-utils) is needed for this test";
    }
    fs::path file =
        fs::temp_directory_path() / ("roundtrip-" + std::to_string(::getpid()) + ".ach");
    for (unsigned seed = 1; seed <= kSeeds / 2; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Project project = random_project(seed);
        std::string bytes = encode_utf16be(write_project_xml(project, true)).value();
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        LintResult lint = xmllint_reserialise(file);
        ASSERT_EQ(lint.status, 0) << "xmllint refused the file";
        expect_same_project(project, read_back(lint.reserialised));
    }
    fs::remove(file);
}

TEST(RoundTripTest, LibXml2RefusesWhatIsNotWellFormed) {
    // The check above is only as good as xmllint's verdict; make sure it has one.
    fs::path file = fs::temp_directory_path() / ("broken-" + std::to_string(::getpid()) + ".ach");
    Project project;
    project.extra.push_back(RawElement{"a b", {}, {}}); // names are written unchecked
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << encode_utf16be(write_project_xml(project, true)).value();
    }
    EXPECT_NE(xmllint_reserialise(file).status, 0);
    fs::remove(file);
}

} // namespace
} // namespace veltrane
