// Saving a large project: the whole save_project to .ach and to .achz (XML text, UTF-16 encoding
// with its UTF-8 check, gzip for .achz, atomic write with fsync) against zlib alone compressing the
// same UTF-16 bytes at level 6. The project is generated in the shape of the reader benchmark's:
// about 10 MB once encoded. After the timed runs a summary prints the best times and the ratio of
// the .achz save to zlib's own time (goal: at most 1.3).

#include "benchmark_main.hpp"
#include "commands/project_files.hpp"
#include "veltrane/writer.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// Many matrices of hundreds of rows, long notes with markup characters and non-ASCII text, kept
// elements with attributes.
Project generated_project() {
    constexpr int kMatrices = 24;
    constexpr int kRows = 340;
    constexpr int kHypotheses = 12;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    Project project = default_project();
    project.attributes = {{"version", "2"}};
    project.classification = "UNCLASSIFIED";
    project.title = "Benchmark project";
    project.lastIndex = "9999";
    for (int m = 0; m < kMatrices; ++m) {
        Matrix matrix;
        matrix.attributes = {{"id", std::to_string(m)}};
        matrix.name = "Matrix " + std::to_string(m);
        matrix.sort = "score";
        matrix.customColors =
            RawElement{"CUSTOM-COLORS",
                       {},
                       {RawNode{RawElement{"COLOR", {{"name", "ci"}, {"value", "#ff0000"}}, {}}}}};
        for (int h = 0; h < kHypotheses; ++h) {
            matrix.columns.push_back(Column{{}, std::to_string(120 + h), {}});
            matrix.hypotheses.push_back(
                Hypothesis{{{"id", "h" + std::to_string(h)}},
                           "Hypothesis " + std::to_string(h) + " \xE2\x80\x94 caf\xC3\xA9 & co",
                           {}});
        }
        for (int r = 0; r < kRows; ++r) {
            Evidence row;
            row.attributes = {{"id", "e" + std::to_string(r)}};
            row.number = std::to_string(r + 1);
            row.code = "C-" + std::to_string(next() % 1000);
            row.name = "Evidence item " + std::to_string(r) + " <reported> \"quoted\"";
            row.date = "2024-05-17";
            row.time = "12:30";
            row.link = "https://example.org/report?id=" + std::to_string(r) + "&page=2";
            row.notes =
                "Source said that the convoy moved at night; \xC3\xA9t\xC3\xA9 \xE2\x82\xAC "
                "observations 'unconfirmed' & <pending> review.\nSecond line of notes "
                "with more detail about the reporting chain.";
            row.type = "HUMINT";
            row.credibility = static_cast<Level>(next() % 3);
            row.relevance = static_cast<Level>(next() % 3);
            row.flag = static_cast<Flag>(next() % 3);
            for (int h = 0; h < kHypotheses; ++h) {
                unsigned v = next() % 6;
                row.values.push_back(v == 5 ? kNotApplicable : static_cast<Cell>(v));
            }
            row.extra = {
                RawElement{"ANALYST-NOTE", {{"by", "jd"}}, {RawNode{std::string("checked")}}}};
            matrix.evidence.push_back(std::move(row));
        }
        matrix.ratingsQuestion =
            m % 2 ? RatingsQuestion::Expectedness : RatingsQuestion::LegacyConsistency;
        project.matrices.push_back(std::move(matrix));
    }
    return project;
}

const Project& project() {
    static const Project p = generated_project();
    return p;
}

const std::string& utf16_bytes() {
    static const std::string bytes = encode_utf16be(write_project_xml(project(), true)).value();
    return bytes;
}

std::string target(const char* name) {
    return (fs::temp_directory_path() / ("save-bench-" + std::to_string(::getpid()) + name))
        .string();
}

bool save(const char* extension) {
    return save_project(target(extension), project(), true).has_value();
}

// The stages of a .achz save before the atomic write.
void achz_bytes_in_memory() {
    auto encoded = encode_utf16be(write_project_xml(project(), true));
    if (!encoded) {
        std::abort();
    }
    auto gz = gzip_bytes(*encoded);
    benchmark::DoNotOptimize(gz);
}

// zlib by itself: one gzip stream at level 6 of the same bytes, into a buffer of the bound's size.
bool zlib_alone() {
    const std::string& bytes = utf16_bytes();
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    // Uninitialised, so that only the pages zlib writes are ever touched.
    const uLong bound = deflateBound(&stream, static_cast<uLong>(bytes.size()));
    std::unique_ptr<Bytef[]> out(new Bytef[bound]);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(bound);
    int code = deflate(&stream, Z_FINISH);
    benchmark::DoNotOptimize(out.get());
    deflateEnd(&stream);
    return code == Z_STREAM_END;
}

void BM_SaveAch(benchmark::State& state) {
    for (auto _ : state) {
        if (!save(".ach")) {
            state.SkipWithError("saving .ach failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf16_bytes().size()));
}
BENCHMARK(BM_SaveAch)->Unit(benchmark::kMillisecond);

void BM_SaveAchz(benchmark::State& state) {
    for (auto _ : state) {
        if (!save(".achz")) {
            state.SkipWithError("saving .achz failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf16_bytes().size()));
}
BENCHMARK(BM_SaveAchz)->Unit(benchmark::kMillisecond);

void BM_ZlibAloneLevel6(benchmark::State& state) {
    for (auto _ : state) {
        if (!zlib_alone()) {
            state.SkipWithError("zlib failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * utf16_bytes().size()));
}
BENCHMARK(BM_ZlibAloneLevel6)->Unit(benchmark::kMillisecond);

double seconds(void (*run)()) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Best of several rounds, the three runs taking turns so that a busy moment of the machine
// does not fall on one of them only.
void print_summary() {
    double ach = 1e300, achz = 1e300, zlib = 1e300, in_memory = 1e300;
    for (int round = 0; round < 9; ++round) {
        ach = std::min(ach, seconds([] { save(".ach"); }));
        achz = std::min(achz, seconds([] { save(".achz"); }));
        zlib = std::min(zlib, seconds([] { zlib_alone(); }));
        in_memory = std::min(in_memory, seconds([] { achz_bytes_in_memory(); }));
    }
    std::printf("\nproject: %.2f MB as UTF-16 BE; .achz file %.2f MB; files in %s\n",
                static_cast<double>(utf16_bytes().size()) / 1e6,
                static_cast<double>(fs::file_size(target(".achz"))) / 1e6,
                fs::temp_directory_path().c_str());
    std::printf("save .ach:             %8.1f ms\n", ach * 1e3);
    std::printf("save .achz:            %8.1f ms\n", achz * 1e3);
    std::printf("zlib alone (level 6):  %8.1f ms\n", zlib * 1e3);
    std::printf("ratio save .achz / zlib alone: %.2f (goal <= 1.3)\n", achz / zlib);
    std::printf(".achz bytes in memory, not stored: %.1f ms, ratio to zlib alone %.2f\n",
                in_memory * 1e3, in_memory / zlib);
    std::fflush(stdout);
    fs::remove(target(".ach"));
    fs::remove(target(".achz"));
}

} // namespace
} // namespace veltrane

int main(int argc, char** argv) {
    return veltrane::run_benchmarks(
        argc, argv, [] { return true; }, veltrane::print_summary);
}
