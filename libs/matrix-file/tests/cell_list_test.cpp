// A row's cells are edited with one of their own cells as the argument (copy a rating across, fill
// with the last one). When the list must grow for it, the cell must be taken before the old storage
// goes; each case runs the same step on a std::vector holding copies and compares, for rows of a
// few cells, of sixteen and just past, and for lists with and without room to spare.

#include "veltrane/model.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace veltrane {
namespace {

using Cells = std::vector<Cell>;

template <class List> List numbered(std::size_t count) {
    List list;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(static_cast<Cell>(i % 5));
    }
    return list;
}

struct Case {
    const char* label;
    std::function<void(CellList&)> ours;
    std::function<void(Cells&)> reference;
};

TEST(CellList, StepsWithOneOfItsOwnCellsMatchStdVector) {
    const Case cases[] = {
        {"resize to four times, filled with the last cell",
         [](CellList& l) { l.resize(l.size() * 4, l.back()); },
         [](Cells& l) { l.resize(l.size() * 4, Cell(l.back())); }},
        {"resize by one, filled with the first cell",
         [](CellList& l) { l.resize(l.size() + 1, l.front()); },
         [](Cells& l) { l.resize(l.size() + 1, Cell(l.front())); }},
        {"resize to 100, filled with a middle cell",
         [](CellList& l) { l.resize(100, l[l.size() / 2]); },
         [](Cells& l) { l.resize(100, Cell(l[l.size() / 2])); }},
        {"push the last cell", [](CellList& l) { l.push_back(l.back()); },
         [](Cells& l) { l.push_back(Cell(l.back())); }},
        {"insert the last cell at the front", [](CellList& l) { l.insert(l.begin(), l.back()); },
         [](Cells& l) { l.insert(l.begin(), Cell(l.back())); }},
        {"assign 50 copies of the last cell", [](CellList& l) { l.assign(50, l.back()); },
         [](Cells& l) { l.assign(50, Cell(l.back())); }},
    };
    for (std::size_t size : {3u, 16u, 17u, 32u, 33u}) {
        for (const Case& c : cases) {
            CellList ours = numbered<CellList>(size);
            Cells reference = numbered<Cells>(size);
            reference.back() = kNotApplicable;
            ours.back() = kNotApplicable;
            c.ours(ours);
            c.reference(reference);
            EXPECT_EQ(Cells(ours.begin(), ours.end()), reference) << c.label << ", from " << size;
        }
    }
}

} // namespace
} // namespace veltrane
