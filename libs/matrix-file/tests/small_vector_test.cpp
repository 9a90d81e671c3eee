// The inline-first vector must behave exactly as std::vector for every operation the model uses,
// on both sides of its inline capacity; each case below runs the same steps on both and compares.
// Strings long enough to allocate make the sanitizers see any element lost, freed twice or used
// after a move.

#include "veltrane/small_vector.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

using Strings = SmallVector<std::string, 2>;

// The text depends on i alone, so two lists filled separately to the same count hold equal
// elements.
std::string item(int i) {
    return "element number " + std::to_string(i) + " with text enough to be on the heap";
}

// Copies the elements out through the iterators, so that a mismatch is also judged by
// std::vector's own comparison and not just by the operator== of the type under test.
std::vector<std::string> contents(const Strings& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

Strings filled(int count) {
    Strings list;
    for (int i = 0; i < count; ++i) {
        list.push_back(item(i));
    }
    return list;
}

std::vector<std::string> filled_vector(int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(item(i));
    }
    return list;
}

// One operation written twice, as the two functions take different list types. Both must perform
// the same steps, or the comparison after them means nothing.
struct Case {
    const char* label;
    std::function<void(Strings&)> ours;
    std::function<void(std::vector<std::string>&)> reference;
};

// The fixed arguments act differently by starting size: resize(5) grows lists of 1, 2 and 3 past
// the inline capacity of 2 but shortens the list of 6, and resize(1) leaves a list of 1 as it is.
// front, back, pop_back and erasing the first element need at least one element, so a starting
// size of 0 would be undefined on the std::vector side.
TEST(SmallVector, EveryOperationMatchesStdVectorAcrossTheInlineCapacity) {
    const Case cases[] = {
        {"push a copy of its own first element", [](Strings& l) { l.push_back(l.front()); },
         [](std::vector<std::string>& l) { l.push_back(l.front()); }},
        {"emplace", [](Strings& l) { l.emplace_back("made in place"); },
         [](std::vector<std::string>& l) { l.emplace_back("made in place"); }},
        {"pop", [](Strings& l) { l.pop_back(); },
         [](std::vector<std::string>& l) { l.pop_back(); }},
        {"erase the first", [](Strings& l) { l.erase(l.begin()); },
         [](std::vector<std::string>& l) { l.erase(l.begin()); }},
        {"erase all", [](Strings& l) { l.erase(l.begin(), l.end()); },
         [](std::vector<std::string>& l) { l.erase(l.begin(), l.end()); }},
        {"insert at the front", [](Strings& l) { l.insert(l.begin(), item(99)); },
         [](std::vector<std::string>& l) { l.insert(l.begin(), item(99)); }},
        {"assign copies of one", [](Strings& l) { l.assign(3, item(7)); },
         [](std::vector<std::string>& l) { l.assign(3, item(7)); }},
        {"assign copies of its own last element", [](Strings& l) { l.assign(4, l.back()); },
         [](std::vector<std::string>& l) {
             // std::vector's assign must not be given a reference to one of its own elements, so
             // this side copies the string first. The list under test gets the reference directly
             // and has to cope with it.
             const std::string last = l.back();
             l.assign(4, last);
         }},
        {"resize longer", [](Strings& l) { l.resize(5); },
         [](std::vector<std::string>& l) { l.resize(5); }},
        {"resize shorter", [](Strings& l) { l.resize(1); },
         [](std::vector<std::string>& l) { l.resize(1); }},
        {"clear and refill",
         [](Strings& l) {
             l.clear();
             l.push_back(item(5));
         },
         [](std::vector<std::string>& l) {
             l.clear();
             l.push_back(item(5));
         }},
        {"assign from a list",
         [](Strings& l) {
             l = {item(1), item(2), item(3)};
         },
         [](std::vector<std::string>& l) {
             l = {item(1), item(2), item(3)};
         }},
    };
    // Empty, inline, exactly full, and on the heap.
    for (int size : {1, 2, 3, 6}) {
        for (const Case& c : cases) {
            // Both lists are built afresh for each case, so no operation sees what an earlier one
            // left behind.
            Strings ours = filled(size);
            std::vector<std::string> reference = filled_vector(size);
            c.ours(ours);
            c.reference(reference);
            EXPECT_EQ(contents(ours), reference) << c.label << ", from " << size;
            EXPECT_EQ(ours.size(), reference.size()) << c.label << ", from " << size;
            EXPECT_TRUE(ours == reference) << c.label << ", from " << size;
        }
    }
}

TEST(SmallVector, CopiesAndMovesOwnTheirElements) {
    for (int size : {0, 1, 2, 3, 9}) {
        const std::vector<std::string> expected = filled_vector(size);
        Strings original = filled(size);
        Strings copy(original);
        // Holding four elements beforehand makes the assignment replace existing strings, with
        // more, fewer or none.
        Strings assigned = filled(4);
        assigned = original;
        Strings moved(std::move(original));
        // A list that was moved from must be empty at every size, inline or not, and the push_back
        // below shows that it can still be used.
        EXPECT_TRUE(original.empty()) << size;
        original.push_back("usable after the move");
        Strings move_assigned = filled(1);
        move_assigned = std::move(copy);
        EXPECT_TRUE(copy.empty()) << size;
        copy = filled(3);
        EXPECT_EQ(contents(moved), expected) << size;
        EXPECT_EQ(contents(assigned), expected) << size;
        EXPECT_EQ(contents(move_assigned), expected) << size;
        EXPECT_EQ(contents(copy), filled_vector(3)) << size;
        EXPECT_EQ(original.size(), 1u) << size;
        EXPECT_TRUE(moved == move_assigned);
        // By now copy has been refilled with three elements of the same series, so it equals moved
        // just when size is 3.
        EXPECT_EQ(moved == copy, size == 3) << size;
    }
}

TEST(SmallVector, CellsConvertFromStdVectorAndCompareWithIt) {
    using Cells = SmallVector<unsigned char, 16>;
    for (std::size_t size : {0, 1, 16, 17, 40}) {
        std::vector<unsigned char> values(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The product wraps past 255: index 37 gives 259, stored as 3.
            values[i] = static_cast<unsigned char>(i * 7);
        }
        Cells cells = values;
        EXPECT_TRUE(cells == values) << size;
        EXPECT_EQ(cells.size(), size);
        cells.assign(size, 255);
        EXPECT_TRUE(cells == std::vector<unsigned char>(size, 255)) << size;
        // An index equal to the size is the first one out of range; for size 0 that is index 0.
        EXPECT_THROW(static_cast<void>(cells.at(size)), std::out_of_range);
    }
}

} // namespace
} // namespace veltrane
