/*
 * Turns a matrix into scoring input: one row for each evidence entry, in order, with its cells,
 * credibility and relevance. The whole matrix is refused at the first entry whose number of values
 * differs from the number of hypotheses.
 */
#include "veltrane/score_input.hpp"

namespace veltrane {

static_assert(kNotApplicable == kNotApplicableCode, "a cell is copied as its rating code");

MatrixFileResult<ScoreInput> score_input_from_matrix(const Matrix& matrix) {
    ScoreInput input;
    input.hypothesis_count = matrix.hypotheses.size();
    input.rows.reserve(matrix.evidence.size());
    for (const Evidence& evidence : matrix.evidence) {
        // Checked per entry, so a matrix without evidence passes and gives no rows.
        if (evidence.values.size() != input.hypothesis_count) {
            return unexpected(MatrixFileError::value_count(
                matrix.name, evidence.name.str(), input.hypothesis_count, evidence.values.size()));
        }
        // Cells already hold rating codes, with kNotApplicable equal to kNotApplicableCode.
        input.rows.push_back(
            ScoreRow{std::vector<Cell>(evidence.values.begin(), evidence.values.end()),
                     evidence.credibility, evidence.relevance});
    }
    return input;
}

} // namespace veltrane
