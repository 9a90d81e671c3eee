// Scoring a matrix and finding its decisive rows on generated matrices. Rates are in cell-terms
// per second: rows x hypotheses for score_matrix, rows x rows x hypotheses for carrying_rows (each
// left-out row rescores all the others), so a rate that holds across sizes means the cost grows as
// expected. Before timing, carrying_rows is checked bit for bit against plain rescoring.

#include "benchmark_main.hpp"
#include "commands/scoring.hpp"
#include "veltrane/score.hpp"
#include "veltrane/score_input.hpp"

#include <benchmark/benchmark.h>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>

namespace veltrane {
namespace {

// Times scoring and the search for decisive rows on two random matrices of 1000 and 4000 rows,
// shared by the check and the benchmarks. The check runs carrying_rows and a slow reference that
// rescores without each row in turn, and compares the two lists entry by entry. The benchmarks
// then look up the same matrices by row count, run one route per iteration and turn the iteration
// count into a rate. The hypothesis count is fixed here because both the matrices and the rates
// are built from it.
constexpr std::size_t kHypotheses = 20;

Matrix generated_matrix(std::size_t rows, std::size_t hypotheses) {
    // The seed depends only on the size, for example 1000 * 31 + 20 = 31020, so repeated runs of
    // one build score the same matrix. Adding or reordering draws below changes every value that
    // follows.
    std::mt19937 random(static_cast<std::uint32_t>(rows * 31 + hypotheses));
    std::uniform_int_distribution<int> cell(0, 5); // 5 stands for not applicable
    std::uniform_int_distribution<int> grade(0, 2);
    Matrix matrix;
    matrix.name = "generated";
    matrix.hypotheses.resize(hypotheses);
    matrix.evidence.resize(rows);
    for (Evidence& evidence : matrix.evidence) {
        evidence.credibility = static_cast<Level>(grade(random));
        evidence.relevance = static_cast<Level>(grade(random));
        for (std::size_t h = 0; h < hypotheses; ++h) {
            const int value = cell(random);
            evidence.values.push_back(value == 5 ? kNotApplicable : static_cast<Cell>(value));
        }
    }
    return matrix;
}

// Both matrices are built on the first call, whichever size is asked for, and live until the
// process exits, so the references stay valid. Any count other than 1000 yields the 4000-row
// matrix, so a new size needs its own static here.
const Matrix& matrix_of_rows(std::size_t rows) {
    static const Matrix small = generated_matrix(1000, kHypotheses);
    static const Matrix large = generated_matrix(4000, kHypotheses);
    return rows == 1000 ? small : large;
}

// Leave each row out by copying the others into a fresh input and scoring it.
std::vector<CarryingRow> plain_carrying_rows(const Matrix& matrix) {
    const ScoreInput input = score_input_from_matrix(matrix).value();
    const std::optional<std::size_t> whole = leading_hypothesis(score(input, LIKELIHOODS));
    std::vector<CarryingRow> all;
    for (std::size_t r = 0; r < input.rows.size(); ++r) {
        // The hypothesis count is carried over unchanged, as leaving out a row removes evidence
        // but no hypothesis.
        ScoreInput reduced{{}, input.hypothesis_count};
        for (std::size_t i = 0; i < input.rows.size(); ++i) {
            // The remaining rows keep their order, since floating-point results can depend on it
            // and the margins are compared by their bits.
            if (i != r) {
                reduced.rows.push_back(input.rows[i]);
            }
        }
        const std::vector<double> s = score(reduced, LIKELIHOODS);
        // Leaders are compared as optionals: going from a leader to none counts as a flip, while
        // none before and after does not.
        all.push_back({r, leading_hypothesis(s), lead_margin(s), leading_hypothesis(s) != whole});
    }
    return all;
}

bool same_rows(const std::vector<CarryingRow>& a, const std::vector<CarryingRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Margins are compared as bit patterns, so 0.0 and -0.0 differ, and a NaN matches only the
        // same NaN bits.
        if (a[i].row != b[i].row || a[i].leader != b[i].leader || a[i].flips != b[i].flips ||
            std::bit_cast<std::uint64_t>(a[i].margin) !=
                std::bit_cast<std::uint64_t>(b[i].margin)) {
            return false;
        }
    }
    return true;
}

bool carrying_rows_matches_plain_rescoring(std::size_t rows) {
    const Matrix& matrix = matrix_of_rows(rows);
    const Expected<CarryingResult, std::string> fast = carrying_rows(matrix, 3.0);
    // The has_value test must come first, as it guards the access to the list; a failed result is
    // therefore reported as differing too.
    const bool same = fast.has_value() && same_rows(fast->all, plain_carrying_rows(matrix));
    std::fprintf(stderr, "carrying_rows on %zux%zu: %s plain rescoring\n", rows, kHypotheses,
                 same ? "bit-identical to" : "DIFFERS from");
    return same;
}

void set_rate(benchmark::State& state, double cell_terms_per_call) {
    // kIsRate divides the total by the elapsed time, so this must run after the timing loop, when
    // the iteration count is complete. One call on 1000 rows counts 1000 * 20 = 20000 terms in
    // plain scoring and 20 million when rows are left out.
    state.counters["cell_terms_per_s"] = benchmark::Counter(
        cell_terms_per_call * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScoreMatrix(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Matrix& matrix = matrix_of_rows(rows);
    for (auto _ : state) {
        CommandResult answer = score_matrix(matrix);
        benchmark::DoNotOptimize(answer);
    }
    set_rate(state, static_cast<double>(rows * kHypotheses));
}

void BM_Score(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    // Converted once outside the loop, so only score itself is timed, unlike in BM_ScoreMatrix,
    // which starts from the matrix each time.
    const ScoreInput input = score_input_from_matrix(matrix_of_rows(rows)).value();
    for (auto _ : state) {
        std::vector<double> scores = score(input, LIKELIHOODS);
        benchmark::DoNotOptimize(scores);
    }
    set_rate(state, static_cast<double>(rows * kHypotheses));
}

void BM_CarryingRows(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Matrix& matrix = matrix_of_rows(rows);
    for (auto _ : state) {
        // Building the command's answer is part of the timed work, not just the search.
        CommandResult answer = respond_carrying_result(carrying_rows(matrix, 3.0));
        benchmark::DoNotOptimize(answer);
    }
    set_rate(state, static_cast<double>(rows * rows * kHypotheses));
}

void BM_PlainCarryingRows(benchmark::State& state) {
    const std::size_t rows = static_cast<std::size_t>(state.range(0));
    const Matrix& matrix = matrix_of_rows(rows);
    for (auto _ : state) {
        std::vector<CarryingRow> all = plain_carrying_rows(matrix);
        benchmark::DoNotOptimize(all);
    }
    set_rate(state, static_cast<double>(rows * rows * kHypotheses));
}

// The arguments must be sizes that matrix_of_rows knows, because the rate is computed from the
// argument and not from the matrix.
BENCHMARK(BM_ScoreMatrix)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Score)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarryingRows)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCarryingRows)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veltrane

int main(int argc, char** argv) {
    // Timings of a carried score are worth nothing unless it is the plain one.
    const auto identical = [] {
        // The smaller size goes first: if it differs, the 4000-row check, with about 16 times the
        // rescoring work, is skipped.
        return veltrane::carrying_rows_matches_plain_rescoring(1000) &&
               veltrane::carrying_rows_matches_plain_rescoring(4000);
    };
    return veltrane::run_benchmarks(argc, argv, identical, [] {});
}
