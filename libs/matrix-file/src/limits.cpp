/*
 * Counts the parts of a project against the configured limits, either one by one while the reader
 * meets them or by walking a finished project. The counting functions return false once a limit is
 * passed, and their callers stop there. The counter keeps the limit and its description, from
 * which the message is made. The reader and the walk share these functions, so both measure a
 * project in the same units.
 */
#include "veltrane/limits.hpp"

namespace veltrane {

std::string LimitPassed::text() const {
    return "more than " + std::to_string(limit) + " " + std::string(what);
}

bool ProjectCounter::check(std::size_t count, std::size_t limit, std::string_view what) {
    // A count equal to the limit is still within it: with a limit of 10, 10 passes and 11 fails.
    if (count > limit) {
        passed_ = LimitPassed{what, limit};
        return false;
    }
    return true;
}

// Needs total to be within limit on entry, since limit - total is unsigned. With a limit of 10 and
// a total of 8, a count of 2 gives 10 and passes, while 5 stores 11, not 13, and fails.
bool ProjectCounter::add(std::size_t& total, std::size_t count, std::size_t limit,
                         std::string_view what) {
    // A count beyond the limit ends the read, so the total never comes near overflowing.
    total = count > limit - total ? limit + 1 : total + count;
    return check(total, limit, what);
}

// Two limits apply: one for this matrix, then one for the sum over all matrices. With 100 cells
// allowed and 7 hypotheses, 100 / 7 is 14, so 14 rows (98 cells) pass the first and 15 do not.
// Testing for zero hypotheses first avoids a division by zero.
bool ProjectCounter::add_cells(std::size_t rows, std::size_t hypotheses) {
    // Compared by division, so that the product is made only when it is within the limit.
    if (hypotheses != 0 && rows > limits_.cells / hypotheses) {
        passed_ = LimitPassed{kCellsInOneMatrix, limits_.cells};
        return false;
    }
    return add(cells_, rows * hypotheses, limits_.total_cells, "rating cells");
}

// An element counts as one, besides its attributes and children, so an element holding one text
// and one empty element counts three. The recursion goes as deep as the elements nest.
bool ProjectCounter::add_raw_element(const RawElement& element) {
    if (!add_kept(1) || !add_attributes(element.attributes)) {
        return false;
    }
    for (const RawNode& child : element.children) {
        if (const auto* inner = std::get_if<RawElement>(&child.value)) {
            if (!add_raw_element(*inner)) {
                return false;
            }
        } else if (!add_kept(1)) {
            return false;
        }
    }
    return true;
}

bool ProjectCounter::add_raw_elements(const std::vector<RawElement>& elements) {
    for (const RawElement& element : elements) {
        if (!add_raw_element(element)) {
            return false;
        }
    }
    return true;
}

bool ProjectCounter::add_project(const Project& project) {
    if (!add_attributes(project.attributes)) {
        return false;
    }
    for (const Matrix& matrix : project.matrices) {
        if (!add_matrix() || !add_attributes(matrix.attributes) ||
            !add_hypothesis(matrix.hypotheses.size()) || !add_column(matrix.columns.size()) ||
            !add_attributes(matrix.veltraneAttributes) || !add_raw_elements(matrix.veltraneExtra) ||
            !add_raw_elements(matrix.extra) ||
            (matrix.customColors && !add_raw_element(*matrix.customColors))) {
            return false;
        }
        for (const Column& column : matrix.columns) {
            if (!add_attributes(column.attributes) || !add_raw_elements(column.extra)) {
                return false;
            }
        }
        for (const Hypothesis& hypothesis : matrix.hypotheses) {
            if (!add_attributes(hypothesis.attributes) || !add_raw_elements(hypothesis.extra)) {
                return false;
            }
        }
        std::size_t rows = 0;
        for (const Evidence& row : matrix.evidence) {
            // Rows are counted by their running number, so the walk stops at the first row beyond
            // the limit before it looks at that row's contents.
            if (!add_row(++rows) || !add_attributes(row.attributes) ||
                !add_raw_elements(row.extra)) {
                return false;
            }
        }
        if (!add_cells(matrix.evidence.size(), matrix.hypotheses.size())) {
            return false;
        }
    }
    return add_raw_elements(project.extra);
}

std::optional<LimitPassed> first_limit_passed(const Project& project, const ProjectLimits& limits) {
    ProjectCounter counter(limits);
    counter.add_project(project);
    return counter.passed();
}

} // namespace veltrane
