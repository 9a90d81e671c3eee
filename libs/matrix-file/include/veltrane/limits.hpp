#pragma once

// Bounds on how much a project may hold, counted alike when a file is read (so that a small file
// cannot expand into more than memory holds) and when a project is about to be written (so that
// whatever is saved can be opened again).

#include "veltrane/model.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// Counts in one matrix (what is drawn at once) and in the whole project (what is held).
struct ProjectLimits {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::size_t matrices = kNone;
    // In one matrix: hypotheses, stored columns, evidence rows, and rows times hypotheses.
    std::size_t hypotheses = kNone;
    std::size_t columns = kNone;
    std::size_t rows = kNone;
    std::size_t cells = kNone;
    // In all matrices together.
    std::size_t total_rows = kNone;
    std::size_t total_cells = kNone;
    // Attributes of every element, kept elements and the texts inside them.
    std::size_t kept = kNone;
};

// The first limit a project passes: what was counted and the bound.
struct LimitPassed {
    std::string_view what;
    std::size_t limit = 0;
    // "more than 1000 matrices".
    std::string text() const;
    bool operator==(const LimitPassed&) const = default;
};

// Running totals, checked as each item is added.
class ProjectCounter {
public:
    explicit ProjectCounter(const ProjectLimits& limits) : limits_(limits) {}

    bool add_matrix() { return add(matrices_, 1, limits_.matrices, "matrices"); }
    // Hypotheses of the current matrix, counting the new one; a new matrix starts again at 0.
    bool add_hypothesis(std::size_t in_matrix) {
        return check(in_matrix, limits_.hypotheses, "hypotheses in one matrix");
    }
    // Columns of the current matrix, counting the new one.
    bool add_column(std::size_t in_matrix) {
        return check(in_matrix, limits_.columns, "columns in one matrix");
    }
    // The rows of the current matrix, counting the new one.
    bool add_row(std::size_t in_matrix) {
        return check(in_matrix, limits_.rows, "evidence rows in one matrix") &&
               add(rows_, 1, limits_.total_rows, "evidence rows");
    }
    // The cells of a whole matrix, once its rows and hypotheses are known.
    bool add_cells(std::size_t rows, std::size_t hypotheses);
    // The ratings that the rows of the current matrix have given so far, before its hypotheses
    // are known: a matrix whose rows all match its hypotheses holds at least as many cells.
    bool add_given_cells(std::size_t in_matrix) {
        return check(in_matrix, limits_.cells, kCellsInOneMatrix);
    }
    bool add_kept(std::size_t count) {
        return add(kept_, count, limits_.kept, "attributes and kept elements");
    }
    // How many more attributes and kept items may be added.
    std::size_t kept_room() const { return kept_ < limits_.kept ? limits_.kept - kept_ : 0; }
    // Everything a project holds, in the reader's order; stops at the first limit passed.
    bool add_project(const Project& project);

    const std::optional<LimitPassed>& passed() const { return passed_; }

private:
    bool add(std::size_t& total, std::size_t count, std::size_t limit, std::string_view what);
    bool check(std::size_t count, std::size_t limit, std::string_view what);
    bool add_attributes(const AttrList& attributes) { return add_kept(attributes.size()); }
    bool add_raw_element(const RawElement& element);
    bool add_raw_elements(const std::vector<RawElement>& elements);

    static constexpr std::string_view kCellsInOneMatrix = "rating cells in one matrix";

    ProjectLimits limits_;
    std::size_t matrices_ = 0;
    std::size_t rows_ = 0;
    std::size_t cells_ = 0;
    std::size_t kept_ = 0;
    std::optional<LimitPassed> passed_;
};

// The first limit that `project` passes, if any.
std::optional<LimitPassed> first_limit_passed(const Project& project, const ProjectLimits& limits);

} // namespace veltrane
