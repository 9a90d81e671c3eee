// A row text holds short texts in itself and longer ones on the heap; either way it must behave
// as an owned string: equal to what it was made from, copied whole, moved and assigned safely.

#include "veltrane/model.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

// Lengths around the inline limit, and texts with NUL and high bytes that must not be mistaken
// for the form's marks.
std::vector<std::string> samples() {
    std::vector<std::string> texts;
    for (std::size_t length : {0, 1, 2, 6, 7, 8, 9, 15, 16, 100}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text += static_cast<char>('a' + i % 26);
        }
        texts.push_back(text);
    }
    texts.push_back(std::string("\0\0\0", 3));
    texts.push_back(std::string("\x01\xFF\0\x80z", 5));
    texts.push_back(std::string(7, '\xFF'));
    texts.push_back("\xE6\x97\xA5\xE6\x9C\xAC\xC3");
    return texts;
}

TEST(RowText, HoldsEveryTextAsGiven) {
    for (const std::string& text : samples()) {
        const RowText row_text(text);
        EXPECT_EQ(row_text.view(), text) << text.size();
        EXPECT_EQ(row_text.size(), text.size());
        EXPECT_EQ(row_text.empty(), text.empty());
        EXPECT_EQ(row_text.str(), text);
    }
}

TEST(RowText, CopiesMovesAndAssignmentsKeepTheText) {
    for (const std::string& text : samples()) {
        RowText original(text);
        RowText copy(original);
        EXPECT_EQ(copy, original);
        // The copy owns its own bytes: changing one leaves the other.
        original = RowText("changed");
        EXPECT_EQ(copy.view(), text);

        RowText moved(std::move(copy));
        EXPECT_EQ(moved.view(), text);

        RowText assigned("something longer than seven bytes");
        assigned = moved;
        EXPECT_EQ(assigned.view(), text);
        assigned = assigned;
        EXPECT_EQ(assigned.view(), text);

        RowText target("x");
        target = std::move(assigned);
        EXPECT_EQ(target.view(), text);

        // Rows are moved when their list grows; their texts must move with them.
        std::vector<RowText> list;
        for (int i = 0; i < 40; ++i) {
            list.emplace_back(text + std::to_string(i));
        }
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(list[static_cast<std::size_t>(i)].view(), text + std::to_string(i));
        }
    }
}

TEST(RowText, ComparesByContent) {
    EXPECT_EQ(RowText("short"), RowText(std::string("short")));
    EXPECT_EQ(RowText("a longer row text"), "a longer row text");
    EXPECT_FALSE(RowText("abc") == RowText("abd"));
    EXPECT_FALSE(RowText("1234567") == RowText("12345678"));
    EXPECT_FALSE(RowText("") == RowText(std::string("\0", 1)));
    EXPECT_EQ(RowText(""), RowText());
}

} // namespace
} // namespace veltrane
