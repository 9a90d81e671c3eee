// Peak memory of opening a large project: load_project and its JSON answer, measured in a child
// process per file as the growth of its resident set (the kernel's high-water mark, reset when
// the child starts). The files hold as many evidence rows as a project may, with notes that bring
// the file that saving them would write just under the decompressed limit, stored as the program
// stores them (UTF-16 with a byte-order mark): once gzip-compressed (.achz), once plain (.ach). The
// ratio printed is the peak divided by the decompressed content (goal: at most 6). A UTF-8 copy of
// the same document is shown too; that case is reported but carries no goal.
//
// Then small files that expand: each is printed with its size, the peak and what the load gave.
// Those beyond the project limits must be refused; the rest are the worst that may be opened.

#include "commands/json_form.hpp"
#include "commands/project_files.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"
#include "veltrane/writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

const std::size_t kRows = kProjectFileLimits.counts.rows;

// One matrix of two hypotheses and kRows rows whose notes hold `notes` characters each.
std::string document(std::size_t notes_length) {
    static constexpr const char* kValues[] = {"C,I", "N,N", "I,C", "C,C", "I,N", "NA,C"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<ACH-MATRICES>"
                      "<PROJECT-TITLE>Large</PROJECT-TITLE><LAST-INDEX>1</LAST-INDEX>\n"
                      "<MATRIX><NAME>Rows</NAME>"
                      "<HYPOTHESIS><NAME>H1</NAME></HYPOTHESIS>"
                      "<HYPOTHESIS><NAME>H2</NAME></HYPOTHESIS>\n";
    const std::string notes(notes_length, 'n');
    xml.reserve(kRows * (notes_length + 62));
    for (std::size_t r = 0; r < kRows; ++r) {
        xml += "<EVIDENCE><NOTES>";
        xml += notes;
        xml += "</NOTES><VALUES>";
        xml += kValues[r % 6];
        xml += "</VALUES></EVIDENCE>\n";
    }
    xml += "</MATRIX></ACH-MATRICES>\n";
    return xml;
}

// The longest notes with which the file that saving writes stays within the limit.
std::size_t largest_notes() {
    auto empty = parse_project(document(0));
    if (!empty) {
        std::fprintf(stderr, "the generated document does not read\n");
        std::exit(1);
    }
    return (kMaxDecompressedSize - written_file_size(*empty, true)) / 2 / kRows;
}

// `count` copies of `item` inside `before` ... `after`, as UTF-8 (the densest form).
std::string repeated(const char* before, const std::string& item, std::size_t count,
                     const char* after) {
    std::string xml = before;
    xml.reserve(xml.size() + item.size() * count + 64);
    for (std::size_t i = 0; i < count; ++i) {
        xml += item;
    }
    xml += after;
    return xml;
}

std::string hypotheses(std::size_t count) {
    std::string xml;
    for (std::size_t i = 0; i < count; ++i) {
        xml += "<HYPOTHESIS><NAME>H" + std::to_string(i) + "</NAME></HYPOTHESIS>";
    }
    return xml;
}

// Small files whose content is large or expands into many items.
struct Expanding {
    const char* label;
    std::string content;
    bool refused; // what must happen to it
};

std::vector<Expanding> expanding_files() {
    const std::size_t limit = kMaxDecompressedSize - 1024;
    const auto& counts = kProjectFileLimits.counts;
    std::vector<Expanding> files;
    files.push_back(
        {"empty rows up to the content limit",
         repeated("<ACH-MATRICES><MATRIX>", "<EVIDENCE/>", limit / 11, "</MATRIX></ACH-MATRICES>"),
         true});
    files.push_back(
        {"empty columns up to the content limit",
         repeated("<ACH-MATRICES><MATRIX>", "<COLUMN/>", limit / 9, "</MATRIX></ACH-MATRICES>"),
         true});
    files.push_back({"ratings of one row up to the content limit",
                     repeated("<ACH-MATRICES><MATRIX><EVIDENCE><VALUES>", "N,", limit / 2 - 64,
                              "N</VALUES></EVIDENCE></MATRIX></ACH-MATRICES>"),
                     true});
    files.push_back({"empty matrices up to the content limit",
                     repeated("<ACH-MATRICES>", "<MATRIX/>", limit / 9, "</ACH-MATRICES>"), true});
    files.push_back({"hypotheses, a million",
                     repeated("<ACH-MATRICES><MATRIX>", "<HYPOTHESIS/>", 1'000'000,
                              "<EVIDENCE/></MATRIX></ACH-MATRICES>"),
                     true});
    files.push_back({"kept elements up to the content limit",
                     repeated("<ACH-MATRICES>", "<x/>", limit / 4, "</ACH-MATRICES>"), true});
    // Distinct names, for a repeated attribute is refused anyway.
    std::string attributes = "<ACH-MATRICES><x";
    for (std::size_t i = 0; attributes.size() < limit; ++i) {
        attributes += " a" + std::to_string(i) + "=\"\"";
    }
    attributes += "/></ACH-MATRICES>";
    files.push_back(
        {"attributes of one element up to the content limit", std::move(attributes), true});
    // The most the limits let through: every row, cell and kept item allowed.
    std::string most;
    {
        const std::string matrix =
            repeated(("<MATRIX>" + hypotheses(counts.cells / counts.rows)).c_str(), "<EVIDENCE/>",
                     counts.rows, "</MATRIX>");
        most =
            repeated("<ACH-MATRICES>", matrix, counts.total_rows / counts.rows, "</ACH-MATRICES>");
    }
    files.push_back({"all rows and cells allowed, empty", std::move(most), false});
    files.push_back({"all kept elements allowed",
                     repeated("<ACH-MATRICES>", "<x/>", counts.kept, "</ACH-MATRICES>"), false});
    // A backslash takes two bytes in the page's JSON text, as in the file saving writes: up to
    // both limits (the file's markup is the longer), and beyond.
    auto backslashes = [](std::size_t count) {
        std::string xml = "<ACH-MATRICES><PROJECT-TITLE>";
        xml.append(count, '\\');
        return xml + "</PROJECT-TITLE></ACH-MATRICES>";
    };
    files.push_back({"backslashes up to the page's text limit",
                     backslashes(kProjectFileLimits.json_size / 2 - 256), false});
    files.push_back({"backslashes up to the content limit", backslashes(limit - 64), true});
    return files;
}

struct Case {
    const char* label;
    fs::path path;
    std::size_t content = 0; // decompressed bytes
    bool judged = true;
};

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A value of /proc/self/status, in kB.
long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.starts_with(prefix)) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

struct Measured {
    long peak_kb = -1; // growth of the resident set at its highest
    double seconds = 0;
    std::size_t answer = 0; // bytes of the JSON answer
    bool ok = false;
    char error[200] = {};
};

// Runs the load in a child, so that each case starts from the same small process.
Measured measure(const Case& c) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        Measured m;
        // 5: reset the high-water mark of the resident set to its current size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long start_kb = status_kb("VmRSS");
        auto begin = std::chrono::steady_clock::now();
        CommandResult answer = respond_loaded_project(load_project(c.path.string()));
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        m.ok = answer.has_value();
        m.answer = m.ok ? answer->text().size() : 0;
        m.peak_kb = status_kb("VmHWM") - start_kb;
        if (!m.ok) {
            // The message, less the temporary folder in front of it.
            std::string error = answer.error();
            const std::size_t name = error.rfind(c.path.filename().string(), 0) == 0
                                         ? 0
                                         : error.find(c.path.filename().string());
            error = error.substr(name == std::string::npos ? 0 : name);
            std::snprintf(m.error, sizeof m.error, "%s", error.c_str());
        }
        (void)!::write(pipe_ends[1], &m, sizeof m);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    Measured m;
    if (::read(pipe_ends[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
        m.ok = false;
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return m;
}

int run() {
    const fs::path folder =
        fs::temp_directory_path() / ("load-memory-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Case cases[3] = {{".achz (UTF-16 inside)", folder / "large.achz"},
                     {".ach, plain UTF-16", folder / "large.ach"},
                     {".ach, plain UTF-8 (no goal)", folder / "large-utf8.ach", 0, false}};
    {
        std::string xml = document(largest_notes());
        std::string utf16 = encode_utf16be(xml).value();
        if (utf16.size() > kMaxDecompressedSize) {
            std::fprintf(stderr, "generated content exceeds the decompressed limit\n");
            return 1;
        }
        auto gz = gzip_bytes(utf16);
        if (!gz) {
            std::fprintf(stderr, "gzip failed\n");
            return 1;
        }
        write_file(cases[0].path, *gz);
        write_file(cases[1].path, utf16);
        write_file(cases[2].path, xml);
        cases[0].content = utf16.size();
        cases[1].content = utf16.size();
        cases[2].content = xml.size();
        std::printf("%zu rows; content %.1f MB as UTF-16 (%.1f MB as UTF-8); .achz file %.1f MB\n",
                    kRows, static_cast<double>(utf16.size()) / 1e6,
                    static_cast<double>(xml.size()) / 1e6, static_cast<double>(gz->size()) / 1e6);
    }
    // The generated text is gone; children start from a small process.
    malloc_trim(0);

    double worst = 0;
    for (const Case& c : cases) {
        Measured m = measure(c);
        if (!m.ok) {
            std::printf("%-30s load failed: %s\n", c.label, m.error);
            worst = 1e9;
            continue;
        }
        const double ratio =
            static_cast<double>(m.peak_kb) * 1024.0 / static_cast<double>(c.content);
        std::printf("%-30s peak %7.1f MB, answer %6.1f MB, %5.2f s, ratio peak / content %.2f%s\n",
                    c.label, static_cast<double>(m.peak_kb) * 1024.0 / 1e6,
                    static_cast<double>(m.answer) / 1e6, m.seconds, ratio,
                    c.judged ? " (goal <= 6)" : "");
        if (c.judged && ratio > worst) {
            worst = ratio;
        }
    }
    std::printf("load memory ratio (worst judged case): %.2f (goal <= 6)\n", worst);
    std::fflush(stdout);

    std::printf("\nexpanding .achz files (UTF-8 inside): file size, content, peak, outcome\n");
    bool as_expected = true;
    long worst_kb = 0;
    int index = 0;
    for (Expanding& file : expanding_files()) {
        Case c{file.label, folder / ("expanding-" + std::to_string(index++) + ".achz"),
               file.content.size()};
        auto gz = gzip_bytes(file.content);
        file.content = std::string();
        if (!gz) {
            std::fprintf(stderr, "gzip failed\n");
            return 1;
        }
        write_file(c.path, *gz);
        const std::size_t size = gz->size();
        gz = std::string();
        malloc_trim(0);
        Measured m = measure(c);
        std::printf("%-48s file %8.1f kB, content %6.1f MB, peak %7.1f MB, %5.2f s, %s%s\n",
                    c.label, static_cast<double>(size) / 1e3, static_cast<double>(c.content) / 1e6,
                    static_cast<double>(m.peak_kb) * 1024.0 / 1e6, m.seconds,
                    m.ok ? "opened, answer " : "refused: ",
                    m.ok ? (std::to_string(m.answer / 1000) + " kB").c_str() : m.error);
        as_expected = as_expected && m.ok != file.refused;
        worst_kb = std::max(worst_kb, m.peak_kb);
        fs::remove(c.path);
    }
    std::printf("worst peak of an expanding file: %.1f MB\n",
                static_cast<double>(worst_kb) * 1024.0 / 1e6);
    std::fflush(stdout);
    fs::remove_all(folder);
    if (!as_expected) {
        std::fprintf(stderr, "an expanding file was not refused or opened as expected\n");
        return 1;
    }
    return 0;
}

} // namespace
} // namespace veltrane

int main() {
    return veltrane::run();
}
