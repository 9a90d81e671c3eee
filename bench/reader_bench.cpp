// Reading a large matrix file: our decoding and reader against two yardsticks building their trees
// from the same bytes, libxml2 and pugixml (its DOM parse with default options and encoding
// detection). The input is a generated project of about 10 MB in UTF-16 big endian with a
// byte-order mark, the form the program saves. After the timed runs a summary gives the three
// throughputs in MB/s (processor time, measured in alternation so that a busy machine slows them
// alike), our
// ratio to each, and the peak memory of each reader as a multiple of the file.

#include "benchmark_main.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <time.h>

// The replacement operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Live heap bytes, counted for the C++ allocations of our reader and for the yardsticks'. Counting
// costs an atomic update and a size look-up per allocation, which would tax a reader of many small
// blocks far more than one of large pages, so it is on only for the separate peak-memory pass and
// off while the speed is timed. Signed, since that pass may free blocks allocated before it.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void note_allocated(void* p) {
    if (p == nullptr || !g_counting.load(std::memory_order_relaxed)) {
        return;
    }
    const long long live = g_live += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
}

void note_freed(void* p) {
    if (p != nullptr && g_counting.load(std::memory_order_relaxed)) {
        g_live -= static_cast<long long>(malloc_usable_size(p));
    }
}

void* counted_malloc(std::size_t size) {
    void* p = std::malloc(size);
    note_allocated(p);
    return p;
}

void counted_free(void* p) {
    note_freed(p);
    std::free(p);
}

void* counted_realloc(void* p, std::size_t size) {
    note_freed(p);
    void* q = std::realloc(p, size);
    note_allocated(q != nullptr ? q : p);
    return q;
}

char* counted_strdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(counted_malloc(n));
    if (copy != nullptr) {
        std::memcpy(copy, s, n);
    }
    return copy;
}
} // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
// Our reader allocates chunks aligned to their size: counted like the rest.
void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        note_allocated(p);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    counted_free(p);
}

namespace veltrane {
namespace {

// A project shaped like a real analysis, only larger: many matrices, hundreds of rows, long
// notes with markup characters and non-ASCII text, kept elements with attributes.
std::string generated_project_text() {
    constexpr int kMatrices = 24;
    constexpr int kRows = 260;
    constexpr int kHypotheses = 12;
    static const char* const kTokens[] = {"I I", "I", "N", "C", "C C", "NA"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<ACH-MATRICES version=\"2\">\n"
                      "  <CLASSIFICATION>UNCLASSIFIED</CLASSIFICATION>\n"
                      "  <PROJECT-TITLE>Benchmark project</PROJECT-TITLE>\n"
                      "  <LAST-INDEX>9999</LAST-INDEX>\n";
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int m = 0; m < kMatrices; ++m) {
        xml += "  <MATRIX id=\"" + std::to_string(m) + "\">\n    <NAME>Matrix " +
               std::to_string(m) +
               "</NAME>\n    <SORT>score</SORT>\n"
               "    <CUSTOM-COLORS><COLOR name=\"ci\" value=\"#ff0000\"/></CUSTOM-COLORS>\n";
        for (int h = 0; h < kHypotheses; ++h) {
            xml +=
                "    <HYPOTHESIS><NAME>Hypothesis " + std::to_string(h) +
                ": an explanation</NAME></HYPOTHESIS>\n    <COLUMN><WIDTH>120</WIDTH></COLUMN>\n";
        }
        for (int r = 0; r < kRows; ++r) {
            std::string values;
            for (int h = 0; h < kHypotheses; ++h) {
                values += (h == 0 ? "" : ", ");
                values += kTokens[next() % 6];
            }
            xml += "    <EVIDENCE row=\"" + std::to_string(r) + "\">\n      <NUMBER>" +
                   std::to_string(r + 1) + "</NUMBER>\n      <CODE>E-" + std::to_string(r) +
                   "</CODE>\n      <NAME>Report on movement " + std::to_string(r) +
                   "</NAME>\n      <DATE>2024-03-01</DATE>\n      <TIME>12:30</TIME>\n"
                   "      <LINK>https://example.org/reports?id=" +
                   std::to_string(r) +
                   "&amp;lang=en</LINK>\n      <NOTES>Observers noted convoy activity near the "
                   "crossing &lt;grid 4&gt; over three nights.\nThe source &amp; its sub-source "
                   "have reported reliably before; caf\xC3\xA9 owners confirm \xE2\x80\x94 see "
                   "annex \xE6\x97\xA5\xE6\x9C\xAC. Further lines follow to make the note long, as "
                   "analysts' notes tend to be when they quote intercepted messages.</NOTES>\n"
                   "      <TYPE>HUMINT</TYPE>\n      <CREDIBILITY>HIGH</CREDIBILITY>\n"
                   "      <RELEVANCE>medium</RELEVANCE>\n      <FLAG>" +
                   std::to_string(next() % 3) + "</FLAG>\n      <VALUES>" + values +
                   "</VALUES>\n      <ANNOTATION author=\"analyst\" at=\"2024-03-02\">checked "
                   "<REF doc=\"7\"/> twice</ANNOTATION>\n    </EVIDENCE>\n";
        }
        xml += "    <VELTRANE><RATINGS-QUESTION>expectedness</RATINGS-QUESTION></VELTRANE>\n"
               "  </MATRIX>\n";
    }
    return xml + "</ACH-MATRICES>\n";
}

std::string utf16be_with_mark(std::string_view utf8) {
    std::string out = "\xFE\xFF";
    out.reserve(utf8.size() * 2 + 2);
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += extra + 1;
        auto unit = [&out](char32_t u) {
            out.push_back(static_cast<char>(u >> 8));
            out.push_back(static_cast<char>(u & 0xFF));
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

const std::string& file_bytes() {
    static const std::string bytes = utf16be_with_mark(generated_project_text());
    return bytes;
}

bool read_with_veltrane(const std::string& bytes) {
    auto text = decode_file_bytes(bytes);
    if (!text) {
        return false;
    }
    auto project = parse_project(*text);
    benchmark::DoNotOptimize(project);
    return project.has_value() && !project->matrices.empty();
}

bool read_with_libxml2(const std::string& bytes) {
    xmlDocPtr doc =
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "bench.ach", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    bool ok = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

bool read_with_pugixml(const std::string& bytes) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    return result && doc.document_element();
}

void BM_ReadVeltrane(benchmark::State& state) {
    const std::string& bytes = file_bytes();
    for (auto _ : state) {
        if (!read_with_veltrane(bytes)) {
            state.SkipWithError("the generated project did not read");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadVeltrane)->Unit(benchmark::kMillisecond);

void BM_ReadLibxml2(benchmark::State& state) {
    const std::string& bytes = file_bytes();
    for (auto _ : state) {
        if (!read_with_libxml2(bytes)) {
            state.SkipWithError("libxml2 did not read the generated project");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLibxml2)->Unit(benchmark::kMillisecond);

void BM_ReadPugixml(benchmark::State& state) {
    const std::string& bytes = file_bytes();
    for (auto _ : state) {
        if (!read_with_pugixml(bytes)) {
            state.SkipWithError("pugixml did not read the generated project");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadPugixml)->Unit(benchmark::kMillisecond);

struct Measurement {
    double megabytes_per_second;
    std::size_t peak_bytes; // above what was live before the read
};

using Reader = bool (*)(const std::string&);

// Processor time of this thread, so that other processes competing for the machine count less.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double seconds_for(Reader read, const std::string& bytes) {
    const double start = thread_seconds();
    read(bytes);
    return thread_seconds() - start;
}

std::size_t peak_bytes_of(Reader read, const std::string& bytes) {
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    read(bytes);
    g_counting = false;
    return static_cast<std::size_t>(g_peak.load());
}

struct Contender {
    const char* label;
    Reader read;
    Measurement result{1e300, 0};
};

// The best of several rounds; in each round every reader reads a few times in a row (its first
// read after another reader's pays for the heap that reader left behind).
template <std::size_t N>
void measure(std::array<Contender, N>& contenders, const std::string& bytes) {
    constexpr int kRounds = 4;
    constexpr int kReadsInARow = 5;
    for (int round = 0; round < kRounds; ++round) {
        for (Contender& c : contenders) {
            for (int i = 0; i < kReadsInARow; ++i) {
                c.result.megabytes_per_second =
                    std::min(c.result.megabytes_per_second, seconds_for(c.read, bytes));
            }
        }
    }
    for (Contender& c : contenders) {
        c.result.megabytes_per_second =
            static_cast<double>(bytes.size()) / 1e6 / c.result.megabytes_per_second;
        c.result.peak_bytes = peak_bytes_of(c.read, bytes);
    }
}

void print_summary() {
    const std::string& bytes = file_bytes();
    std::array<Contender, 3> contenders = {{{"veltrane reader:", read_with_veltrane},
                                            {"libxml2 tree:", read_with_libxml2},
                                            {"pugixml DOM:", read_with_pugixml}}};
    measure(contenders, bytes);
    const double size = static_cast<double>(bytes.size());
    std::printf("\nfile: %.2f MB (UTF-16 BE with byte-order mark)\n", size / 1e6);
    for (const Contender& c : contenders) {
        std::printf("%-17s%8.1f MB/s, peak memory %6.1f MB (%.2fx the file)\n", c.label,
                    c.result.megabytes_per_second, static_cast<double>(c.result.peak_bytes) / 1e6,
                    static_cast<double>(c.result.peak_bytes) / size);
    }
    const double ours = contenders[0].result.megabytes_per_second;
    std::printf("peak memory counts what each reader allocates beyond the file's bytes\n");
    std::printf("speed ratio veltrane / libxml2: %.2f (goal >= 1)\n",
                ours / contenders[1].result.megabytes_per_second);
    std::printf("speed ratio veltrane / pugixml: %.2f (goal >= 1)\n",
                ours / contenders[2].result.megabytes_per_second);
    std::printf("veltrane peak goal < 8x\n");
    std::fflush(stdout);
}

} // namespace
} // namespace veltrane

int main(int argc, char** argv) {
    // Before any other libxml2 call, so that its allocations are counted too.
    xmlMemSetup(counted_free, counted_malloc, counted_realloc, counted_strdup);
    pugi::set_memory_management_functions(counted_malloc, counted_free);
    xmlInitParser();
    const int status = veltrane::run_benchmarks(
        argc, argv, [] { return true; }, veltrane::print_summary);
    xmlCleanupParser();
    return status;
}
