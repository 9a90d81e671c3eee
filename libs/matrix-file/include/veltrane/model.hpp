#pragma once

// In-memory form of an ACH project. Every structure owns its parts; copying copies whole.

#include "veltrane/level.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace veltrane {

struct Attr {
    std::string name;
    std::string value;
    bool operator==(const Attr&) const = default;
};
using AttrList = std::vector<Attr>;

struct RawNode;

// An element the program does not interpret, kept whole.
struct RawElement {
    std::string name;
    AttrList attributes;
    std::vector<RawNode> children;
    bool operator==(const RawElement& other) const;
};

// A child of a kept element: either an element or a text run.
struct RawNode {
    std::variant<RawElement, std::string> value;
    bool is_text() const { return std::holds_alternative<std::string>(value); }
    bool operator==(const RawNode&) const = default;
};

inline bool RawElement::operator==(const RawElement& other) const {
    return name == other.name && attributes == other.attributes && children == other.children;
}

enum class Rating : std::uint8_t {
    VeryUnexpected = 0,
    Unexpected = 1,
    NoBearing = 2,
    Expected = 3,
    VeryExpected = 4,
};

// One byte per cell: 0..4 is a Rating, this value is "not applicable".
using Cell = std::uint8_t;
inline constexpr Cell kNotApplicable = 255;
// A row's cells, one per hypothesis.
using CellList = std::vector<Cell>;

enum class Flag : std::uint8_t { None = 0, Red = 1, Blue = 2 };

enum class RatingsQuestion : std::uint8_t { LegacyConsistency = 0, Expectedness = 1 };

struct Column {
    AttrList attributes;
    std::string width;
    std::vector<RawElement> extra;
    bool operator==(const Column&) const = default;
};

struct Hypothesis {
    AttrList attributes;
    std::string name;
    std::vector<RawElement> extra;
    bool operator==(const Hypothesis&) const = default;
};

class RowTextPool;

// A text of an evidence row, owned like any other. Rows run to millions and most of their eight
// texts are empty or short, so a row text is one word: empty, up to seven bytes held in the word
// itself, or a pointer to a block of its own. The reader places longer texts in shared chunks
// instead, each chunk counting the texts that live in it and freed with the last of them, so that
// reading allocates per chunk rather than per text; a copy always gets a block of its own.
class RowText {
public:
    RowText() noexcept = default;
    RowText(std::string_view text);
    RowText(const std::string& text) : RowText(std::string_view(text)) {}
    RowText(const char* text) : RowText(std::string_view(text)) {}
    RowText(const RowText& other) : RowText(other.view()) {}
    RowText(RowText&& other) noexcept : word_(other.word_) { other.word_ = 0; }
    RowText& operator=(const RowText& other) {
        if (this != &other) {
            *this = RowText(other);
        }
        return *this;
    }
    RowText& operator=(RowText&& other) noexcept {
        std::swap(word_, other.word_);
        return *this;
    }
    ~RowText() {
        if (on_heap()) {
            release();
        }
    }

    // Valid while this text lives unchanged (an inline text lives in the object itself).
    std::string_view view() const noexcept;
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const noexcept { return word_ == 0; }
    std::size_t size() const noexcept { return view().size(); }

    static constexpr std::size_t kInlineCapacity = sizeof(std::uintptr_t) - 1;

    friend bool operator==(const RowText& a, const RowText& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const RowText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const RowText& a, const std::string& b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const RowText& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }

private:
    friend class RowTextPool;
    // Takes over a word that RowTextPool composed.
    struct Adopt {};
    RowText(Adopt, std::uintptr_t word) noexcept : word_(word) {}

    // Blocks are aligned to four bytes at least, so the two lowest bits of the word tell the forms
    // apart. Lowest bit 1: an inline text, whose length times two plus one is the word's lowest
    // byte and whose bytes are the others. Otherwise 0 is the empty text, and any other word points
    // to a block, the length (4 bytes) followed by the bytes; the second bit is set when the block
    // lies in a shared chunk rather than being allocated alone.
    bool on_heap() const noexcept { return word_ != 0 && (word_ & 1) == 0; }
    void release() noexcept;

    std::uintptr_t word_ = 0;
};

std::ostream& operator<<(std::ostream& out, const RowText& text);

struct Evidence {
    AttrList attributes;
    RowText number;
    RowText code;
    RowText name;
    RowText date;
    RowText time;
    RowText link;
    RowText notes;
    RowText type;
    Level credibility = Level::Medium;
    Level relevance = Level::Medium;
    Flag flag = Flag::None;
    CellList values;
    std::vector<RawElement> extra;
    bool operator==(const Evidence&) const = default;
};

struct Matrix {
    AttrList attributes;
    std::string name;
    std::string sort;
    std::string colorScheme;
    std::optional<RawElement> customColors;
    std::vector<Column> columns;
    std::vector<Hypothesis> hypotheses;
    std::vector<Evidence> evidence;
    RatingsQuestion ratingsQuestion = RatingsQuestion::LegacyConsistency;
    AttrList veltraneAttributes;
    std::vector<RawElement> veltraneExtra;
    std::vector<RawElement> extra;
    bool operator==(const Matrix&) const = default;
};

struct Project {
    AttrList attributes;
    std::string classification;
    std::string title;
    std::string lastIndex;
    std::vector<Matrix> matrices;
    std::vector<RawElement> extra;
    bool operator==(const Project&) const = default;
};

// No attributes, empty texts, lastIndex "0", no matrices, no kept elements.
Project default_project();

// Trimmed text; empty gives None, exactly "0"/"1"/"2" give None/Red/Blue, anything else nothing.
std::optional<Flag> parse_flag(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);

} // namespace veltrane
