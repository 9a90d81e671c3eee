#include "commands/scoring.hpp"

#include "veltrane/matrix_file_error.hpp"
#include "veltrane/score.hpp"
#include "veltrane/score_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>

namespace veltrane {
namespace {

// Writes `items` as a JSON array, each with `write_item`.
template <class Sink, class T, class WriteItem>
void write_array(Sink& out, const std::vector<T>& items, WriteItem&& write_item) {
    out.push('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.push(',');
        }
        write_item(out, items[i]);
    }
    out.push(']');
}

// Scores travel as JSON numbers; a value that is not finite has no JSON number and goes as null.
template <class Sink> void write_floats(Sink& out, const std::vector<double>& values) {
    write_array(out, values, [](Sink& sink, double value) { write_json_float(sink, value); });
}

template <class Sink, class Integer>
void write_integers(Sink& out, const std::vector<Integer>& values) {
    write_array(out, values, [](Sink& sink, Integer value) { write_json_integer(sink, value); });
}

// Distance of each hypothesis behind the best one; the best gets +0.0. NaN never counts as best.
std::vector<double> relative_scores(const std::vector<double>& absolute) {
    double best = -std::numeric_limits<double>::infinity();
    for (double value : absolute) {
        if (!std::isnan(value)) {
            best = std::max(best, value);
        }
    }
    std::vector<double> relative(absolute.size());
    for (std::size_t h = 0; h < absolute.size(); ++h) {
        relative[h] = absolute[h] - best;
    }
    return relative;
}

// Spread of a row's deciban values, without its factor: how well it tells hypotheses apart.
std::vector<double> diagnosticity(const ScoreInput& input) {
    // By rating code, with one more entry for every other code: unrated cells can neither be
    // the lowest nor the highest value and do not count as rated.
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const std::array<double, 5> decibans = deciban_values(LIKELIHOODS);
    std::array<double, 6> as_lowest{};
    std::array<double, 6> as_highest{};
    std::copy(decibans.begin(), decibans.end(), as_lowest.begin());
    std::copy(decibans.begin(), decibans.end(), as_highest.begin());
    as_lowest[5] = kInfinity;
    as_highest[5] = -kInfinity;
    constexpr std::size_t kRated[6] = {1, 1, 1, 1, 1, 0};

    std::vector<double> spreads;
    spreads.reserve(input.rows.size());
    for (const ScoreRow& row : input.rows) {
        std::size_t rated = 0;
        double lowest = kInfinity;
        double highest = -kInfinity;
        for (std::uint8_t code : row.ratings) {
            const std::size_t index = std::min<std::size_t>(code, 5);
            lowest = std::min(lowest, as_lowest[index]);
            highest = std::max(highest, as_highest[index]);
            rated += kRated[index];
        }
        spreads.push_back(rated < 2 ? 0.0 : highest - lowest);
    }
    return spreads;
}

// Best first; equal (or NaN) scores keep hypothesis order.
std::vector<std::size_t> hypothesis_order(const std::vector<double>& relative) {
    std::vector<std::size_t> order(relative.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&relative](std::size_t a, std::size_t b) {
        return relative[a] > relative[b];
    });
    return order;
}

// True where the weight of evidence and the classic score rank the hypothesis against some
// other one in opposite directions. Ties (and NaN) on either side never count.
std::vector<bool> disagreement(const std::vector<double>& relative,
                               const std::vector<std::int32_t>& legacy) {
    const std::size_t count = relative.size();
    std::vector<bool> flags(count, false);
    for (std::size_t h = 0; h < count; ++h) {
        for (std::size_t g = 0; g < count && !flags[h]; ++g) {
            if (g == h) {
                continue;
            }
            const double by_weight = relative[h] - relative[g];
            const std::int64_t by_legacy =
                static_cast<std::int64_t>(legacy[h]) - static_cast<std::int64_t>(legacy[g]);
            flags[h] = (by_weight > 0 && by_legacy < 0) || (by_weight < 0 && by_legacy > 0);
        }
    }
    return flags;
}

template <class Sink> void write_carrying_row(Sink& out, const CarryingRow& row) {
    out.append("{\"row\":");
    write_json_integer(out, row.row);
    out.append(",\"leader\":");
    if (row.leader) {
        write_json_integer(out, *row.leader);
    } else {
        out.append("null");
    }
    out.append(",\"margin\":");
    write_json_float(out, row.margin);
    out.append(",\"flips\":");
    write_json_bool(out, row.flips);
    out.push('}');
}

template <class Sink> void write_carrying_rows(Sink& out, const std::vector<CarryingRow>& rows) {
    write_array(out, rows,
                [](Sink& sink, const CarryingRow& row) { write_carrying_row(sink, row); });
}

} // namespace

CommandResult score_matrix(const Matrix& matrix) {
    MatrixFileResult<ScoreInput> input = score_input_from_matrix(matrix);
    if (!input) {
        return unexpected(format_matrix_file_error(input.error()));
    }
    const std::vector<double> absolute = score(*input, LIKELIHOODS);
    const std::vector<double> relative = relative_scores(absolute);
    const std::vector<std::int32_t> legacy = legacy_scores(*input);
    const std::vector<double> legacy_weighted = legacy_weighted_scores(*input);

    const std::vector<double> spreads = diagnosticity(*input);
    const std::vector<std::size_t> order = hypothesis_order(relative);
    const std::vector<bool> disagrees = disagreement(relative, legacy);
    return write_json_text([&](auto& out) {
        out.append("{\"absolute\":");
        write_floats(out, absolute);
        out.append(",\"relative\":");
        write_floats(out, relative);
        out.append(",\"legacy\":");
        write_integers(out, legacy);
        out.append(",\"legacyWeighted\":");
        write_floats(out, legacy_weighted);
        out.append(",\"diagnosticity\":");
        write_floats(out, spreads);
        out.append(",\"order\":");
        write_integers(out, order);
        out.append(",\"disagreement\":");
        write_array(out, disagrees, [](auto& sink, bool flag) { write_json_bool(sink, flag); });
        out.push('}');
    });
}

Expected<CarryingResult, std::string> carrying_rows(const Matrix& matrix, double threshold_db) {
    MatrixFileResult<ScoreInput> input = score_input_from_matrix(matrix);
    if (!input) {
        return unexpected(format_matrix_file_error(input.error()));
    }
    const std::size_t count = input->hypothesis_count;
    const std::size_t rows = input->rows.size();
    const std::optional<std::size_t> whole_leader = leading_hypothesis(score(*input, LIKELIHOODS));
    const std::vector<double> without = leave_one_out_scores(*input, LIKELIHOODS);

    CarryingResult result;
    result.thresholdDb = threshold_db;
    result.all.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::span<const double> scores(without.data() + r * count, count);
        const std::optional<std::size_t> leader = leading_hypothesis(scores);
        result.all.push_back(CarryingRow{r, leader, lead_margin(scores), leader != whole_leader});
    }
    for (const CarryingRow& row : result.all) {
        if (row.flips || (count >= 2 && threshold_db > row.margin)) {
            result.rows.push_back(row);
        }
    }
    if (count >= 2 && rows > 0) {
        std::size_t smallest = 0;
        for (std::size_t r = 1; r < rows; ++r) {
            if (result.all[r].margin < result.all[smallest].margin) {
                smallest = r;
            }
        }
        result.smallestMargin = std::pair{smallest, result.all[smallest].margin};
    }
    return result;
}

CommandResult respond_carrying_result(const Expected<CarryingResult, std::string>& result) {
    if (!result) {
        return unexpected(result.error());
    }
    return write_json_text([&result](auto& out) {
        out.append("{\"thresholdDb\":");
        write_json_float(out, result->thresholdDb);
        out.append(",\"all\":");
        write_carrying_rows(out, result->all);
        out.append(",\"rows\":");
        write_carrying_rows(out, result->rows);
        out.append(",\"smallestMargin\":");
        if (result->smallestMargin) {
            out.push('[');
            write_json_integer(out, result->smallestMargin->first);
            out.push(',');
            write_json_float(out, result->smallestMargin->second);
            out.push(']');
        } else {
            out.append("null");
        }
        out.push('}');
    });
}

} // namespace veltrane
