#pragma once

// The children that the reader interprets, listed by the element they stand in; any other child is
// kept as it is. The reader tells a child by its place in these lists, and the writer refuses a
// kept child named like one of them, which would read back as the format's own.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace veltrane::format_names {

inline constexpr std::string_view kRoot = "ACH-MATRICES";

// The position of `name` in `names`, or -1 for a child that is kept.
template <std::size_t N>
constexpr int index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

enum RootChild : int { kClassification, kProjectTitle, kLastIndex, kMatrix };
inline constexpr std::array<std::string_view, 4> kRootChildren = {"CLASSIFICATION", "PROJECT-TITLE",
                                                                  "LAST-INDEX", "MATRIX"};

// Rows first: a matrix holds more of them than of anything else.
enum MatrixChild : int {
    kEvidence,
    kHypothesis,
    kColumn,
    kMatrixName,
    kSort,
    kColorScheme,
    kCustomColors,
    kExtension
};
inline constexpr std::array<std::string_view, 8> kMatrixChildren = {
    "EVIDENCE", "HYPOTHESIS",   "COLUMN",        "NAME",
    "SORT",     "COLOR-SCHEME", "CUSTOM-COLORS", "VELTRANE"};

inline constexpr std::array<std::string_view, 1> kColumnChildren = {"WIDTH"};
inline constexpr std::array<std::string_view, 1> kHypothesisChildren = {"NAME"};
inline constexpr std::array<std::string_view, 1> kExtensionChildren = {"RATINGS-QUESTION"};

// The twelve leaves of an evidence row, in the order of the reader's seen-mask bits.
enum EvidenceLeaf : int {
    kNumber,
    kCode,
    kName,
    kDate,
    kTime,
    kLink,
    kNotes,
    kType,
    kCredibility,
    kRelevance,
    kFlag,
    kValues,
};
inline constexpr std::array<std::string_view, 12> kEvidenceLeaves = {
    "NUMBER", "CODE", "NAME",        "DATE",      "TIME", "LINK",
    "NOTES",  "TYPE", "CREDIBILITY", "RELEVANCE", "FLAG", "VALUES"};

// One element that holds kept children, and the names it reads as its own.
struct InterpretedChildren {
    std::string_view element;
    std::span<const std::string_view> names;

    bool interprets(std::string_view name) const {
        for (std::string_view own : names) {
            if (own == name) {
                return true;
            }
        }
        return false;
    }
};

inline constexpr InterpretedChildren kInRoot{kRoot, kRootChildren};
inline constexpr InterpretedChildren kInMatrix{kRootChildren[kMatrix], kMatrixChildren};
inline constexpr InterpretedChildren kInColumn{kMatrixChildren[kColumn], kColumnChildren};
inline constexpr InterpretedChildren kInHypothesis{kMatrixChildren[kHypothesis],
                                                   kHypothesisChildren};
inline constexpr InterpretedChildren kInEvidence{kMatrixChildren[kEvidence], kEvidenceLeaves};
inline constexpr InterpretedChildren kInExtension{kMatrixChildren[kExtension], kExtensionChildren};

// Every element with kept children, for whoever must go through them all.
inline constexpr std::array<InterpretedChildren, 6> kWithKeptChildren = {
    kInRoot, kInMatrix, kInColumn, kInHypothesis, kInEvidence, kInExtension};

} // namespace veltrane::format_names
