#pragma once

// The children that the reader interprets, listed by the element they stand in; any other child is
// kept as it is. The reader tells a child by its place in these lists, and the writer refuses a
// kept child named like one of them, which would read back as the format's own.

#include "veltrane/model.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace veltrane::format_names {

inline constexpr std::string_view kRoot = "ACH-MATRICES";

// The position of `name` in `names`, or -1 for a child that is kept.
constexpr int index_of(std::span<const std::string_view> names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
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

// Each element by its own name, for the writer and the reader's messages.
inline constexpr std::string_view kMatrixElement = kRootChildren[kMatrix];
inline constexpr std::string_view kEvidenceElement = kMatrixChildren[kEvidence];
inline constexpr std::string_view kHypothesisElement = kMatrixChildren[kHypothesis];
inline constexpr std::string_view kColumnElement = kMatrixChildren[kColumn];
inline constexpr std::string_view kCustomColorsElement = kMatrixChildren[kCustomColors];
inline constexpr std::string_view kExtensionElement = kMatrixChildren[kExtension];
inline constexpr std::string_view kWidthElement = kColumnChildren[0];
inline constexpr std::string_view kHypothesisNameElement = kHypothesisChildren[0];
inline constexpr std::string_view kRatingsQuestionElement = kExtensionChildren[0];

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

// The fields of the first eight leaves, which hold a row's texts as they are.
inline constexpr std::array<RowText Evidence::*, 8> kEvidenceTexts = {
    &Evidence::number, &Evidence::code, &Evidence::name,  &Evidence::date,
    &Evidence::time,   &Evidence::link, &Evidence::notes, &Evidence::type};

// One element that holds kept children, and the names it reads as its own.
struct InterpretedChildren {
    std::string_view element;
    std::span<const std::string_view> names;

    bool interprets(std::string_view name) const { return index_of(names, name) >= 0; }
};

inline constexpr InterpretedChildren kInRoot{kRoot, kRootChildren};
inline constexpr InterpretedChildren kInMatrix{kMatrixElement, kMatrixChildren};
inline constexpr InterpretedChildren kInColumn{kColumnElement, kColumnChildren};
inline constexpr InterpretedChildren kInHypothesis{kHypothesisElement, kHypothesisChildren};
inline constexpr InterpretedChildren kInEvidence{kEvidenceElement, kEvidenceLeaves};
inline constexpr InterpretedChildren kInExtension{kExtensionElement, kExtensionChildren};

} // namespace veltrane::format_names
