/*
 * Saves and loads project files in a temporary folder and checks both the resulting project and
 * the exact error texts. Loading recognises gzip by the content, whatever the file is called;
 * saving lets the extension choose between plain UTF-16 and gzip. A recurring theme is that both
 * directions apply the same limits and the same rules for names, so that what opens can be saved
 * and opened again. Tests of a refused save therefore put an old file in place first and check
 * that it and the folder's list of names are unchanged. Some tests build content of 128 MiB and
 * need the memory for it.
 */
#include "../../../libs/matrix-file/tests/random_project.hpp"
#include "commands/json_form.hpp"
#include "commands/project_files.hpp"
#include "file_helpers.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"
#include "veltrane/writer.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// A small document with one matrix, one hypothesis and one row. The loading tests rely on its
// title "Border" and on its single value "C", which is read as Rating::Expected.
const std::string kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                              "<ACH-MATRICES><PROJECT-TITLE>Border</PROJECT-TITLE>"
                              "<LAST-INDEX>4</LAST-INDEX><MATRIX><NAME>M1</NAME>"
                              "<HYPOTHESIS><NAME>H1</NAME></HYPOTHESIS>"
                              "<EVIDENCE><NAME>E1</NAME><VALUES>C</VALUES></EVIDENCE>"
                              "</MATRIX></ACH-MATRICES>";

using test_files::names_in;
using test_files::read_file;
using test_files::write_file;

// The project that most tests save: two matrices, each with two hypotheses, three columns and two
// rows of two cells. The test of the limits uses exactly these counts, so a change here has to be
// carried over there.
Project two_matrix_project() {
    Project project;
    project.title = "P";
    for (const char* name : {"M1", "M2"}) {
        Matrix matrix;
        matrix.name = name;
        matrix.hypotheses = {Hypothesis{{}, "H1", {}}, Hypothesis{{}, "H2", {}}};
        // The evidence column's width, then each hypothesis's.
        matrix.columns = {Column{{}, "240", {}}, Column{{}, "80", {}}, Column{{}, "80", {}}};
        for (const char* row_name : {"E1", "E2"}) {
            Evidence row;
            row.name = row_name;
            // One value for each hypothesis, as saving demands; a row with more or fewer is
            // refused.
            row.values = {static_cast<Cell>(Rating::Expected), kNotApplicable};
            matrix.evidence.push_back(row);
        }
        project.matrices.push_back(matrix);
    }
    return project;
}

class ProjectFilesTest : public test_files::FolderTest {};

TEST_F(ProjectFilesTest, LoadsAnyExtensionAndAnswersThePathAsSent) {
    write_file(dir_ / "x.txt", kDocument);
    fs::path previous = fs::current_path();
    fs::current_path(dir_);
    auto loaded = load_project("./x.txt");
    // Goes back before the first ASSERT, because an ASSERT that fails leaves the test at once and
    // would leave the whole process in the temporary folder.
    fs::current_path(previous);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // The path comes back as it was sent, neither made absolute nor stripped of its "./".
    EXPECT_EQ(loaded->path, "./x.txt");
    EXPECT_EQ(loaded->project.title, "Border");
    ASSERT_EQ(loaded->project.matrices.size(), 1u);
    EXPECT_EQ(loaded->project.matrices[0].evidence.at(0).values,
              std::vector<Cell>{static_cast<Cell>(Rating::Expected)});
}

TEST_F(ProjectFilesTest, LoadsGzipByItsMagicBytesWhateverTheName) {
    // The content is compressed UTF-16, yet the file is called .ach below, so only its first bytes
    // can tell that it has to be decompressed.
    auto compressed = gzip_bytes(encode_utf16be(kDocument).value());
    ASSERT_TRUE(compressed.has_value());
    write_file(dir_ / "plain-name.ach", *compressed);
    auto loaded = load_project(at("plain-name.ach"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->project.title, "Border");
}

TEST_F(ProjectFilesTest, LoadFailuresAreTheFileLibraryMessages) {
    fs::create_directory(dir_ / "folder.ach");
    write_file(dir_ / "empty.ach", "");
    write_file(dir_ / "bad-utf8.ach", "<ACH-MATRICES>\xFF</ACH-MATRICES>");
    write_file(dir_ / "bad-gzip.achz", "\x1F\x8B not gzip");
    write_file(dir_ / "bad-root.ach", "<ach-matrices/>");
    struct Case {
        std::string path;
        std::string message_start;
    };
    // The second path has a NUL byte in the middle, and what stands before it names an existing
    // file. If the path were cut off at that byte, empty.ach would be opened and the message would
    // be the one about the missing root element.
    const std::vector<Case> cases = {
        {at("missing.ach"), "i/o error: No such file or directory"},
        {at("empty.ach") + std::string(1, '\0') + "x.ach", "i/o error: Invalid argument"},
        {at("folder.ach"), "i/o error: Is a directory"},
        {at("empty.ach"), "format error: document contains no root element"},
        {at("bad-utf8.ach"), "encoding error: invalid UTF-8: "},
        {at("bad-gzip.achz"), "encoding error: gzip decode failed: "},
        {at("bad-root.ach"),
         "format error: root element is \"ach-matrices\", expected \"ACH-MATRICES\""},
    };
    for (const Case& c : cases) {
        auto loaded = load_project(c.path);
        ASSERT_FALSE(loaded.has_value()) << c.path;
        // Compares just the start of the message, since some of them go on with details.
        EXPECT_EQ(loaded.error().substr(0, c.message_start.size()), c.message_start) << c.path;
        // The result is moved from here, so its error has to be checked before. The answer to the
        // page must carry the same message.
        CommandResult answer = respond_loaded_project(std::move(loaded));
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().substr(0, c.message_start.size()), c.message_start);
    }
}

TEST_F(ProjectFilesTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    // Nothing ever opens this FIFO for writing, so an ordinary open for reading would block. The
    // alarm then ends the process with a signal instead of letting the run hang.
    ASSERT_EQ(::mkfifo(at("x.ach").c_str(), 0600), 0);
    // These devices never reach an end, so reading them until the end of the file would not
    // finish. The links carry project extensions, which shows that the kind of file decides and
    // not the name.
    fs::create_symlink("/dev/zero", dir_ / "zero.ach");
    fs::create_symlink("/dev/urandom", dir_ / "random.achz");
    ::alarm(20); // opening the FIFO must not wait for a writer
    for (const std::string& path : {at("x.ach"), at("zero.ach"), at("random.achz")}) {
        auto loaded = load_project(path);
        ASSERT_FALSE(loaded.has_value()) << path;
        EXPECT_EQ(loaded.error(), "i/o error: " + path + ": not a regular file");
    }
    ::alarm(0);
}

// A file of `size` bytes that begins with `head`; sparse, so that it costs no disk space.
void write_sparse(const fs::path& path, const std::string& head, std::uintmax_t size) {
    // The head goes first; resizing then extends the file with zero bytes up to the wanted size.
    write_file(path, head);
    fs::resize_file(path, size);
}

TEST_F(ProjectFilesTest, NoMoreIsReadThanDecodingCouldUse) {
    const std::size_t plain_limit = kMaxDecompressedSize;
    // The compressed bound: the plain one with room for deflate's stored blocks and the header.
    const std::size_t gzip_limit = 134414336;
    struct Case {
        const char* name;
        std::string head;
        std::uintmax_t size;
    };
    // Either way the content cannot pass the decoder's bound, and the message is the one that a
    // project whose saved file would pass it gets.
    const std::vector<Case> cases = {
        {"plain-over.ach", "<A", plain_limit + 1},
        {"huge.ach", "<A", std::uintmax_t{200} << 20},
        {"gzip-over.achz", "\x1F\x8B", gzip_limit + 1},
    };
    for (const Case& c : cases) {
        write_sparse(dir_ / c.name, c.head, c.size);
        auto loaded = load_project(at(c.name));
        ASSERT_FALSE(loaded.has_value()) << c.name;
        EXPECT_EQ(loaded.error(), at(c.name) + ": this project is too large to open: its file "
                                               "would hold more than 134217728 bytes")
            << c.name;
        // Removed in each round, so that the large files do not pile up should the file system not
        // store them sparsely.
        fs::remove(dir_ / c.name);
    }
    // A small file whose content expands past the bound when decompressed gets the same message.
    auto expanding = gzip_bytes(std::string(kMaxDecompressedSize + 1, ' '));
    ASSERT_TRUE(expanding.has_value());
    write_file(dir_ / "expanding.achz", *expanding);
    auto expanded = load_project(at("expanding.achz"));
    ASSERT_FALSE(expanded.has_value());
    EXPECT_EQ(expanded.error(), at("expanding.achz") + ": this project is too large to open: its "
                                                       "file would hold more than 134217728 bytes");
    // Compressed bytes beyond the plain bound are still handed to the decompressor.
    write_sparse(dir_ / "gzip-within.achz", "\x1F\x8B", plain_limit + 1);
    auto loaded = load_project(at("gzip-within.achz"));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().rfind("encoding error: gzip decode failed: ", 0), 0u)
        << loaded.error();
}

// One matrix, one hypothesis and one row whose notes make the written content exactly `size`
// bytes (an even number, at least that of empty notes).
Project project_of_content_size(std::size_t size) {
    Project project = default_project();
    Matrix& matrix = project.matrices.emplace_back();
    matrix.hypotheses = {Hypothesis{{}, "H1", {}}};
    Evidence& row = matrix.evidence.emplace_back();
    row.values = {kNotApplicable};
    // Measures the encoded content with empty notes, byte order mark included. Each "n" then adds
    // two bytes in UTF-16: for a size ten bytes above this one, the notes get five letters. A
    // smaller size would wrap around in the unsigned subtraction below.
    const std::size_t empty = encode_utf16be(write_project_xml(project, true)).value().size();
    row.notes = std::string((size - empty) / 2, 'n');
    return project;
}

TEST_F(ProjectFilesTest, WhatIsSavedPassesTheContentBoundThatLoadingApplies) {
    // The bound applies to the content before compression, so it falls at the same project for
    // both extensions, however small the compressed file turns out.
    for (const char* name : {"at.ach", "at.achz"}) {
        const Project project = project_of_content_size(kMaxDecompressedSize);
        auto saved = save_project(at(name), project, true);
        ASSERT_TRUE(saved.has_value()) << name << ": " << saved.error();
        auto loaded = load_project(at(name));
        ASSERT_TRUE(loaded.has_value()) << name << ": " << loaded.error();
        EXPECT_TRUE(loaded->project == project) << name;
    }
    // Two bytes more, and the save is refused before anything is written.
    for (const char* name : {"over.ach", "over.achz"}) {
        write_file(dir_ / name, "old");
        const std::set<std::string> before = names_in(dir_);
        // Two bytes are the smallest step possible here, since a character of the notes takes two
        // bytes.
        auto saved =
            save_project(at(name), project_of_content_size(kMaxDecompressedSize + 2), true);
        ASSERT_FALSE(saved.has_value()) << name;
        EXPECT_EQ(saved.error(), at(name) + ": this project is too large to save: its file would "
                                            "hold more than 134217728 bytes");
        EXPECT_EQ(read_file(dir_ / name), "old");
        EXPECT_EQ(names_in(dir_), before);
    }
    // The same project in UTF-8 passes the decoder's bound with half its bytes, and is refused at
    // once when it is opened: it could not be saved.
    write_file(dir_ / "utf8.ach",
               write_project_xml(project_of_content_size(kMaxDecompressedSize + 2), true));
    // The UTF-16 form has 134217730 bytes; without the two of its byte order mark that is 67108864
    // characters. Each takes about one byte in UTF-8, so the file is close to half the bound, and
    // its own size cannot be what causes the refusal.
    ASSERT_LT(fs::file_size(dir_ / "utf8.ach"), kMaxDecompressedSize / 2 + 100);
    auto loaded = load_project(at("utf8.ach"));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), at("utf8.ach") + ": this project is too large to open: its file "
                                               "would hold more than 134217728 bytes");
}

// Opening and saving bound the same measure, the bytes of the file that saving writes, however
// many bytes the file opened had: a project opens exactly when it can be saved, in both forms,
// and opened again.
TEST_F(ProjectFilesTest, WhatOpensWithinTheFileBoundSavesAndOpensAgain) {
    struct Case {
        const char* label;
        std::string document;
        // When set, the test also proves that the file is smaller than the bound that later
        // refuses it.
        bool smaller_than_saved; // the file has fewer bytes than the one saving writes
    };
    // Builds a document with one matrix, one hypothesis and the given number of rows. The piece
    // passed in is put in front of each row's values.
    auto rows = [](const std::string& row, int count) {
        std::string xml = "<ACH-MATRICES><MATRIX><NAME>M</NAME><HYPOTHESIS><NAME>H</NAME>"
                          "</HYPOTHESIS>";
        for (int i = 0; i < count; ++i) {
            xml += "<EVIDENCE>" + row + "<VALUES>C</VALUES></EVIDENCE>";
        }
        return xml + "</MATRIX></ACH-MATRICES>";
    };
    // Repeats the piece 300 times, so that its characters outweigh the markup around them.
    auto notes = [](const std::string& piece) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += piece;
        }
        return "<NOTES>" + text + "</NOTES>";
    };
    // The cases differ in how the size changes on saving. An ASCII letter grows from one byte to
    // two, and "&" from one to ten when it is written as "&amp;" in UTF-16. The euro sign shrinks
    // from three bytes to two, and a character beyond U+FFFF takes four in both encodings, so
    // there the markup makes the difference.
    const std::vector<Case> cases = {
        {"ASCII in UTF-8", rows(notes("n"), 40), true},
        {"markup characters in CDATA, escaped when saved",
         rows("<NOTES><![CDATA[" + std::string(300, '&') + "]]></NOTES>", 40), true},
        {"a kept element's attribute in single quotes, holding double ones",
         rows("<K a='" + std::string(300, '"') + "'/>", 40), true},
        {"three-byte characters, fewer bytes in UTF-16", rows(notes("\xE2\x82\xAC"), 40), false},
        {"characters beyond U+FFFF", rows(notes("\xF0\x9F\x98\x80"), 40), true},
        {"the saved form itself, UTF-16", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string document = c.document;
        // The last case leaves its document empty, which stands for the form that saving itself
        // writes.
        if (document.empty()) {
            document = encode_utf16be(write_project_xml(two_matrix_project(), true)).value();
        }
        write_file(dir_ / "file.ach", document);
        // What saving writes, measured on disk.
        auto opened = load_project(at("file.ach"));
        ASSERT_TRUE(opened.has_value()) << opened.error();
        // Saved once with the normal limits, just to learn the exact size. That size becomes the
        // bound for the rest of the round.
        ASSERT_TRUE(save_project(at("probe.ach"), opened->project, true).has_value());
        const std::size_t saved_size = fs::file_size(dir_ / "probe.ach");
        if (c.smaller_than_saved) {
            // The file is smaller even than the lowered bound used further down, which is one byte
            // below the saved size. The refusal there must come from what saving would write.
            ASSERT_LT(document.size(), saved_size - 1);
        }
        // Copies the normal limits and changes the file size alone, so that no other limit can
        // interfere.
        ProjectFileLimits at_bound = kProjectFileLimits;
        at_bound.file_size = saved_size;
        auto loaded = load_project(at("file.ach"), at_bound);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        // The bound also holds for the compressed form, as it measures the content before
        // compression.
        for (const char* name : {"again.ach", "again.achz"}) {
            auto saved = save_project(at(name), loaded->project, true, at_bound);
            ASSERT_TRUE(saved.has_value()) << name << ": " << saved.error();
            auto reloaded = load_project(at(name), at_bound);
            ASSERT_TRUE(reloaded.has_value()) << name << ": " << reloaded.error();
            EXPECT_TRUE(reloaded->project == loaded->project) << name;
        }
        // One byte less, and the file is refused when it is opened, as its project is when saved.
        ProjectFileLimits below = at_bound;
        --below.file_size;
        const std::string detail =
            ": its file would hold more than " + std::to_string(below.file_size) + " bytes";
        // The same file opened a moment ago; one byte less in the bound is the only difference.
        // Opening and saving give the same detail and differ just in the verb.
        auto refused = load_project(at("file.ach"), below);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), at("file.ach") + ": this project is too large to open" + detail);
        auto not_saved = save_project(at("again.ach"), loaded->project, true, below);
        ASSERT_FALSE(not_saved.has_value());
        EXPECT_EQ(not_saved.error(),
                  at("again.ach") + ": this project is too large to save" + detail);
    }
}

TEST_F(ProjectFilesTest, ProjectsBeyondTheLimitsAreNeitherOpenedNorSaved) {
    // Two matrices of two hypotheses, three columns and two rows each: 4 rows, 8 cells in all.
    const Project project = two_matrix_project();
    // The length of the project's JSON text, which has a limit of its own besides the counts.
    const std::size_t json = serialize_project(project).text().size();
    // Exactly what the project holds: two rows of two cells make 4 cells in a matrix, and two such
    // matrices make 4 rows and 8 cells. No kept elements occur, so that limit can be 0.
    const ProjectLimits counts{.matrices = 2,
                               .hypotheses = 2,
                               .columns = 3,
                               .rows = 2,
                               .cells = 4,
                               .total_rows = 4,
                               .total_cells = 8,
                               .kept = 0};
    struct Case {
        const char* label;
        ProjectFileLimits limits;
        std::string detail; // empty when the project fits
    };
    // Starts from limits that the project just meets and lets the caller lower one of them. Since
    // the others still fit, the message has to name the one that was changed.
    auto with = [&](auto change) {
        ProjectFileLimits limits{counts, json};
        change(limits);
        return limits;
    };
    // The first case shows that reaching a limit is allowed; in each other case one limit is a
    // single step too low. With total_rows at 3, for example, the four rows of both matrices
    // together are too many, although each matrix keeps within its own limit of two.
    const std::vector<Case> cases = {
        {"every count at its limit", with([](auto&) {}), ""},
        {"matrices", with([](auto& l) { l.counts.matrices = 1; }), "it holds more than 1 matrices"},
        {"hypotheses", with([](auto& l) { l.counts.hypotheses = 1; }),
         "it holds more than 1 hypotheses in one matrix"},
        {"columns", with([](auto& l) { l.counts.columns = 2; }),
         "it holds more than 2 columns in one matrix"},
        {"rows in one matrix", with([](auto& l) { l.counts.rows = 1; }),
         "it holds more than 1 evidence rows in one matrix"},
        {"rows in all", with([](auto& l) { l.counts.total_rows = 3; }),
         "it holds more than 3 evidence rows"},
        {"cells in one matrix", with([](auto& l) { l.counts.cells = 3; }),
         "it holds more than 3 rating cells in one matrix"},
        {"cells in all", with([](auto& l) { l.counts.total_cells = 7; }),
         "it holds more than 7 rating cells"},
        {"the page's text", with([](auto& l) { --l.json_size; }),
         "its contents take more than " + std::to_string(json - 1) + " bytes"},
    };
    // Written once with the normal limits, so that the cases below have a file to open under
    // tighter ones.
    ASSERT_TRUE(save_project(at("written.achz"), project, true).has_value());
    for (const Case& c : cases) {
        auto loaded = load_project(at("written.achz"), c.limits);
        // Put back in each round, because the first case really does save over this file.
        write_file(dir_ / "target.ach", "old");
        auto saved = save_project(at("target.ach"), project, true, c.limits);
        if (c.detail.empty()) {
            ASSERT_TRUE(loaded.has_value()) << c.label << ": " << loaded.error();
            EXPECT_EQ(loaded->project, project) << c.label;
            EXPECT_TRUE(saved.has_value()) << c.label << ": " << saved.error();
            continue;
        }
        ASSERT_FALSE(loaded.has_value()) << c.label;
        EXPECT_EQ(loaded.error(),
                  at("written.achz") + ": this project is too large to open: " + c.detail);
        ASSERT_FALSE(saved.has_value()) << c.label;
        EXPECT_EQ(saved.error(),
                  at("target.ach") + ": this project is too large to save: " + c.detail);
        EXPECT_EQ(read_file(dir_ / "target.ach"), "old") << c.label;
        // The exact set of names also shows that a refused save leaves no temporary file behind.
        EXPECT_EQ(names_in(dir_), (std::set<std::string>{"target.ach", "written.achz"}));
    }
}

TEST_F(ProjectFilesTest, AMatrixOfTheMostHypothesesKeepsEveryWidthAndNoColumnMore) {
    const std::size_t hypotheses = kProjectFileLimits.counts.hypotheses;
    Project project;
    Matrix& matrix = project.matrices.emplace_back();
    matrix.hypotheses.resize(hypotheses);
    // One width for each hypothesis and one for the evidence column.
    matrix.columns.assign(hypotheses + 1, Column{{}, "80", {}});
    auto saved = save_project(at("widest.achz"), project, true);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    auto loaded = load_project(at("widest.achz"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->project, project);

    // One column more is not saved, nor opened when another program wrote it.
    matrix.columns.emplace_back();
    const std::string detail = ": it holds more than 501 columns in one matrix";
    saved = save_project(at("wider.achz"), project, true);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), at("wider.achz") + ": this project is too large to save" + detail);
    EXPECT_FALSE(fs::exists(dir_ / "wider.achz"));
    // Written past save_project, because the XML writer itself does not apply the limit; otherwise
    // no such file could be made to open.
    write_file(dir_ / "wider.ach", write_project_xml(project, true));
    loaded = load_project(at("wider.ach"));
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), at("wider.ach") + ": this project is too large to open" + detail);
}

TEST_F(ProjectFilesTest, LoadedProjectAnswerIsPathThenProject) {
    LoadedProject loaded{"rel/a.ach", default_project()};
    CommandResult answer = respond_loaded_project(Expected<LoadedProject, std::string>(loaded));
    ASSERT_TRUE(answer.has_value());
    // Compares the whole text, so the order of the keys, the empty lists and lastIndex as a text
    // and not a number are all part of the check.
    EXPECT_EQ(answer->dump(),
              R"({"path":"rel/a.ach","project":{"attributes":[],"classification":"",)"
              R"("title":"","lastIndex":"0","matrices":[],"extra":[]}})");
}

TEST_F(ProjectFilesTest, ExtensionDecidesCompressionAndRefusesEverythingElse) {
    Project project = two_matrix_project();
    struct Written {
        std::string name;
        std::string first_bytes;
    };
    // 1F 8B is the mark of gzip, and FE FF is the byte order mark of big-endian UTF-16. The case
    // of the extension makes no difference.
    for (const Written& w : std::vector<Written>{{"X.ACHZ", "\x1F\x8B"},
                                                 {"y.AchZ", "\x1F\x8B"},
                                                 {"x.Ach", "\xFE\xFF"},
                                                 {"z.ach", "\xFE\xFF"}}) {
        auto saved = save_project(at(w.name), project, true);
        ASSERT_TRUE(saved.has_value()) << w.name << ": " << saved.error();
        EXPECT_EQ(read_file(dir_ / w.name).substr(0, 2), w.first_bytes) << w.name;
        auto loaded = load_project(at(w.name));
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(loaded->project, project) << w.name;
    }
    std::set<std::string> before = names_in(dir_);
    // Refused are a further extension after .ach, an empty extension, a name that is nothing but
    // ".ach", no extension, near misses such as "a.achzz" or a trailing space, and paths that end
    // in ".." and so have no file name. The empty path gives a message that starts with its colon.
    for (const std::string& path : {at("a.ach.bak"), at("a."), at(".ach"), at("sub/.."), at("a"),
                                    at("a.ach "), at("a.achzz"), std::string(""), at("a.ach/..")}) {
        auto saved = save_project(path, project, true);
        ASSERT_FALSE(saved.has_value()) << path;
        EXPECT_EQ(saved.error(), path + ": an ACH project must be saved as .ach or .achz");
    }
    EXPECT_EQ(names_in(dir_), before);
}

TEST_F(ProjectFilesTest, ValueCountIsCheckedBeforeAnythingIsWritten) {
    write_file(dir_ / "old.ach", "old bytes");
    Project project = two_matrix_project();
    // Leaves one value for two hypotheses in the very last row, so the check has to go through all
    // matrices before anything is written.
    project.matrices[1].evidence[1].values.pop_back();
    // The spaces must show up in the message, which quotes the name as it is.
    project.matrices[1].evidence[1].name = " E2 ";

    auto saved = save_project(at("old.ach"), project, true);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "matrix \"M2\", evidence \" E2 \": expected 2 value(s), found 1");
    EXPECT_EQ(read_file(dir_ / "old.ach"), "old bytes");

    // A wrong extension is reported first.
    saved = save_project(at("old.txt"), project, true);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), at("old.txt") + ": an ACH project must be saved as .ach or .achz");

    // Only the first differing row is named.
    project.matrices[0].evidence[0].values.push_back(0);
    saved = save_project(at("old.ach"), project, true);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "matrix \"M1\", evidence \"E1\": expected 2 value(s), found 3");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"old.ach"});
}

TEST_F(ProjectFilesTest, MarkerFlagDecidesWhetherTheRatingsQuestionIsKept) {
    Project project = two_matrix_project();
    project.matrices[0].ratingsQuestion = RatingsQuestion::Expectedness;
    for (bool emit_marker : {true, false}) {
        ASSERT_TRUE(save_project(at("q.ach"), project, emit_marker).has_value());
        // The encoder puts a byte order mark in front of its text, which in a file stands only at
        // the beginning. Cutting off those two bytes leaves a pattern that can be found in the
        // middle.
        bool has_element =
            read_file(dir_ / "q.ach").find(encode_utf16be("<VELTRANE>").value().substr(2)) !=
            std::string::npos;
        EXPECT_EQ(has_element, emit_marker);
        auto loaded = load_project(at("q.ach"));
        ASSERT_TRUE(loaded.has_value());
        // Without the element, the question is read as LegacyConsistency, although the project in
        // memory said Expectedness.
        EXPECT_EQ(loaded->project.matrices[0].ratingsQuestion,
                  emit_marker ? RatingsQuestion::Expectedness : RatingsQuestion::LegacyConsistency);
    }
}

TEST_F(ProjectFilesTest, RandomProjectsSurviveSaveAndLoad) {
    // Fixed seeds give the same projects on each run, and the failure text names the seed to
    // repeat.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        test_support::RandomProjectBuilder builder(seed);
        // As the page sends it: through the JSON form.
        Project original = builder.project();
        auto project =
            deserialize_project(nlohmann::json::parse(serialize_project(original).dump()));
        ASSERT_TRUE(project.has_value()) << project.error();
        for (const char* name : {"r.ach", "r.achz"}) {
            ASSERT_TRUE(save_project(at(name), *project, true).has_value());
            auto loaded = load_project(at(name));
            ASSERT_TRUE(loaded.has_value()) << loaded.error();
            // Compared with the project as first built and not with the one decoded from JSON, so
            // a loss on either the way through JSON or the way through the file is noticed.
            EXPECT_TRUE(loaded->project == original) << "seed " << seed << " " << name;
        }
    }
}

TEST_F(ProjectFilesTest, DeepestKeptElementsTheArgumentReaderTakesCanBeOpenedAgain) {
    // A chain that reaches the deepest level the JSON form accepts.
    Project project;
    RawElement leaf{"LEAF", {}, {}};
    RawElement chain = leaf;
    // The leaf is the first level and each round wraps one more around it, kMaxElementDepth - 1
    // rounds in all. With a depth of 3 the loop would run for 3 and 2 and give K, K, LEAF.
    for (std::size_t level = kMaxElementDepth; level >= 2; --level) {
        chain = RawElement{"K", {}, {RawNode{std::move(chain)}}};
    }
    project.extra = {chain};
    auto via_json = deserialize_project(nlohmann::json::parse(serialize_project(project).dump()));
    ASSERT_TRUE(via_json.has_value()) << via_json.error();
    ASSERT_TRUE(save_project(at("deep.ach"), *via_json, true).has_value());
    auto loaded = load_project(at("deep.ach"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_TRUE(loaded->project == project);
}

TEST_F(ProjectFilesTest, StorageFailuresAreTheAtomicWritersMessagesUnchanged) {
    Project project = two_matrix_project();
    const std::string target = at("missing") + "/a.ach";
    auto saved = save_project(target, project, true);
    ASSERT_FALSE(saved.has_value());
    // The writer works on a temporary file next to the target, named after it with the process
    // number. As the folder is missing, creating that file is what fails, and so the message names
    // it and not the target.
    EXPECT_EQ(saved.error(),
              target + ".tmp-" + std::to_string(::getpid()) + ": No such file or directory");

    // Here the folder exists, but the target's name is taken by a directory, which a file cannot
    // replace. The message has no path in this case, and the check of the names shows that no
    // temporary file is left.
    fs::create_directory(dir_ / "taken.achz");
    saved = save_project(at("taken.achz"), project, true);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Is a directory");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"taken.achz"});
}

TEST_F(ProjectFilesTest, TextThatIsNotUtf8IsRefusedBeforeWriting) {
    write_file(dir_ / "old.ach", "old bytes");
    Project project = two_matrix_project();
    // The byte C3 opens a two-byte character in UTF-8, but the space after it cannot continue one.
    project.matrices[1].hypotheses[0].name = "bad \xC3 byte";
    auto saved = save_project(at("old.ach"), project, true);
    ASSERT_FALSE(saved.has_value());
    // The position in the message counts bytes in the whole written XML, not in the name, so the
    // test writes the same XML and looks for the byte there.
    const std::string xml = write_project_xml(project, true);
    EXPECT_EQ(saved.error(),
              "encoding error: writer produced non-UTF-8: invalid byte sequence at byte position " +
                  std::to_string(xml.find('\xC3')));
    EXPECT_EQ(read_file(dir_ / "old.ach"), "old bytes");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"old.ach"});
}

// A project from the page whose names would make a file that never opens again is refused before
// anything is written, in either file form.
TEST_F(ProjectFilesTest, NamesThatWouldNotReadBackAreRefusedBeforeWriting) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*spoil)(Project& project);
        std::string message;
    };
    const std::vector<Case> cases = {
        {"kept element name",
         [](Project& p) {
             p.matrices[1].extra = {RawElement{"a b", {}, {}}};
         },
         "format error: element name \"a b\" is not an XML name"},
        {"row attribute name",
         [](Project& p) {
             p.matrices[0].evidence[1].attributes = {{"evil attr=\"1\"", "x"}};
         },
         "format error: attribute name \"evil attr=\\\"1\\\"\" on <EVIDENCE> is not an XML name"},
        {"repeated attribute name",
         [](Project& p) {
             p.attributes = {{"id", "1"}, {"id", "2"}};
         },
         "format error: attribute name \"id\" is repeated on <ACH-MATRICES>"},
        {"kept element named like a row's own",
         [](Project& p) {
             p.matrices[0].evidence[1].extra = {RawElement{"NOTES", {}, {}}};
         },
         "format error: element name \"NOTES\" in <EVIDENCE> is reserved by the format"},
        {"custom colours named like a matrix's name",
         [](Project& p) {
             p.matrices[1].customColors = RawElement{"NAME", {}, {}};
         },
         "format error: the custom colours of <MATRIX> are named \"NAME\", not <CUSTOM-COLORS>"},
    };
    write_file(dir_ / "old.ach", "old bytes");
    write_file(dir_ / "old.achz", "old gz");
    for (const Case& c : cases) {
        // A fresh project for each case, so that it holds one bad name at a time and the message
        // can only be about that one.
        Project spoiled = two_matrix_project();
        c.spoil(spoiled);
        // As the page sends it: through the JSON form, which keeps such names.
        auto project =
            deserialize_project(nlohmann::json::parse(serialize_project(spoiled).dump()));
        // Decoding has to accept the name; otherwise the refusal would come from there and saving
        // would not be tested at all.
        ASSERT_TRUE(project.has_value()) << project.error();
        // Two names belong to existing files, one for each form, and the third is new: the old
        // ones must keep their bytes, and the new one must not appear.
        for (const char* name : {"old.ach", "old.achz", "new.ach"}) {
            auto saved = save_project(at(name), *project, true);
            ASSERT_FALSE(saved.has_value()) << c.what << " " << name;
            EXPECT_EQ(saved.error(), c.message) << c.what;
        }
    }
    EXPECT_EQ(read_file(dir_ / "old.ach"), "old bytes");
    EXPECT_EQ(read_file(dir_ / "old.achz"), "old gz");
    EXPECT_EQ(names_in(dir_), (std::set<std::string>{"old.ach", "old.achz"}));
}

// Whatever names a file that opens holds, the project read from it saves and opens again.
TEST_F(ProjectFilesTest, EveryNameTheReaderAcceptsSavesAgain) {
    // Collects unusual names the reader accepts: with accents, Chinese characters, a lone
    // underscore or colon, and characters beyond U+FFFF, on kept elements as well as on the
    // format's own. When adding one, mind that a hex escape in a C++ literal swallows all hex
    // digits that follow: "\xA9t" is fine, but a letter from a to f in that place would need the
    // literal split.
    write_file(
        dir_ / "names.ach",
        "<ACH-MATRICES xmlns:v='urn:v' v:w='1' _='' a.b-c='2'>"
        "<\xC3\xA9t\xC3\xA9 \xE6\x97\xA5='1' a\xC2\xB7\xCC\x80-.9=''/>"
        "<_\xF0\x90\x80\x80:x x\xE2\x80\xBF=''><A\xC2\xB7>t</A\xC2\xB7></_\xF0\x90\x80\x80:x>"
        "<MATRIX \xEF\xB9\xB0='m'><NAME>M</NAME><CUSTOM-COLORS :=''/>"
        "<HYPOTHESIS h=''><NAME>H</NAME><v:k/></HYPOTHESIS>"
        "<EVIDENCE e='' f=''><VALUES>C</VALUES><k.1 ok='\x01'/></EVIDENCE>"
        "<VELTRANE \xF3\xAF\xBF\xBF=''><RATINGS-QUESTION>expectedness</RATINGS-QUESTION>"
        "<Q/></VELTRANE></MATRIX></ACH-MATRICES>");
    auto loaded = load_project(at("names.ach"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    for (const char* name : {"again.ach", "again.achz"}) {
        auto saved = save_project(at(name), loaded->project, true);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        auto reloaded = load_project(at(name));
        ASSERT_TRUE(reloaded.has_value()) << reloaded.error();
        // Compared with the project from the first load, so a name that was changed or dropped on
        // saving fails here, even if the file still opens.
        EXPECT_TRUE(reloaded->project == loaded->project) << name;
    }
}

} // namespace
} // namespace veltrane
