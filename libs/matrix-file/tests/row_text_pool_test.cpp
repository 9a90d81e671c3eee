// Texts the reader places in shared chunks must behave like any other row text: read back as
// given, stay valid however long they outlive the pool or each other, and free each chunk exactly
// once, with its last text (the sanitizers of the test build report a chunk freed early or never).

#include "../src/row_text_pool.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {
namespace {

std::string text_of_length(std::size_t length, char seed) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>(seed + static_cast<char>(i % 23));
    }
    return text;
}

// Around the inline limit, around the largest pooled length, and a chunk's worth of texts of
// each, so that every length also lands at the end of a chunk.
std::vector<std::string> many_texts() {
    std::vector<std::string> texts;
    for (std::size_t length : {0, 1, 7, 8, 9, 31, 100, 2047, 2048, 2049, 9000}) {
        for (int copy = 0; copy < 40; ++copy) {
            texts.push_back(text_of_length(length, static_cast<char>('a' + copy % 7)));
        }
    }
    return texts;
}

TEST(RowTextPool, TextsReadBackAsGivenAndOutliveThePool) {
    const std::vector<std::string> texts = many_texts();
    std::vector<RowText> made;
    {
        RowTextPool pool;
        for (const std::string& text : texts) {
            made.push_back(pool.make(text));
        }
    }
    ASSERT_EQ(made.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(made[i].view(), texts[i]) << i;
        EXPECT_EQ(made[i].size(), texts[i].size());
    }
}

TEST(RowTextPool, TextsDroppedInAnyOrderLeaveTheOthersIntact) {
    const std::vector<std::string> texts = many_texts();
    struct Order {
        const char* label;
        // Which texts to drop while the pool is still filling, as a test of each index.
        bool (*dropped_early)(std::size_t);
    };
    const Order orders[] = {
        {"none early", [](std::size_t) { return false; }},
        {"every other", [](std::size_t i) { return i % 2 == 0; }},
        {"all but every tenth", [](std::size_t i) { return i % 10 != 0; }},
        {"all", [](std::size_t) { return true; }},
    };
    for (const Order& order : orders) {
        std::vector<std::unique_ptr<RowText>> made;
        {
            RowTextPool pool;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                made.push_back(std::make_unique<RowText>(pool.make(texts[i])));
                // Drops a text placed a while ago, often in the chunk being filled.
                if (i >= 5 && order.dropped_early(i - 5)) {
                    made[i - 5].reset();
                }
            }
            for (std::size_t i = texts.size() - 5; i < texts.size(); ++i) {
                if (order.dropped_early(i)) {
                    made[i].reset();
                }
            }
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (made[i]) {
                EXPECT_EQ(made[i]->view(), texts[i]) << order.label << " " << i;
            }
        }
        // The rest go last to first, the other way round from the pool.
        while (!made.empty()) {
            made.pop_back();
        }
    }
}

TEST(RowTextPool, CopiesMovesAndAssignmentsOfPooledTextsOwnTheirText) {
    const std::string long_text = text_of_length(300, 'k');
    RowText copy;
    RowText moved;
    RowText assigned("short");
    {
        RowTextPool pool;
        RowText first = pool.make(long_text);
        RowText second = pool.make("another text of moderate length");
        copy = first;
        moved = std::move(first);
        assigned = second;
        second = pool.make("replaced by a third");
        EXPECT_EQ(second, "replaced by a third");
        EXPECT_EQ(copy, moved);
    }
    EXPECT_EQ(copy, long_text);
    EXPECT_EQ(moved, long_text);
    EXPECT_EQ(assigned, "another text of moderate length");
    moved = RowText();
    EXPECT_EQ(copy, long_text);
}

} // namespace
} // namespace veltrane
