#pragma once

// The JSON form of a project as a tree of the JSON library's values, the way answers were once
// built: the yardstick that the text writer must match byte for byte.

#include "veltrane/model.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace veltrane::test_support {

using OrderedJson = nlohmann::ordered_json;

constexpr std::array<std::string_view, 5> kRatingTexts = {"veryUnexpected", "unexpected",
                                                          "noBearing", "expected", "veryExpected"};
constexpr std::array<std::string_view, 3> kLevelTexts = {"low", "medium", "high"};
constexpr std::array<std::string_view, 3> kFlagTexts = {"none", "red", "blue"};
constexpr std::array<std::string_view, 2> kQuestionTexts = {"legacyConsistency", "expectedness"};

template <std::size_t N>
inline std::string_view enum_text(const std::array<std::string_view, N>& texts,
                                  std::uint8_t value) {
    return value < N ? texts[value] : texts[0];
}

inline OrderedJson attributes_json(const AttrList& attributes) {
    OrderedJson list = OrderedJson::array();
    for (const Attr& attr : attributes) {
        list.push_back(OrderedJson::array({attr.name, attr.value}));
    }
    return list;
}

inline OrderedJson raw_element_json(const RawElement& element);

inline OrderedJson raw_elements_json(const std::vector<RawElement>& elements) {
    OrderedJson list = OrderedJson::array();
    for (const RawElement& element : elements) {
        list.push_back(raw_element_json(element));
    }
    return list;
}

inline OrderedJson raw_element_json(const RawElement& element) {
    OrderedJson children = OrderedJson::array();
    for (const RawNode& child : element.children) {
        OrderedJson node = OrderedJson::object();
        if (const auto* text = std::get_if<std::string>(&child.value)) {
            node["text"] = *text;
        } else {
            node["element"] = raw_element_json(std::get<RawElement>(child.value));
        }
        children.push_back(std::move(node));
    }
    OrderedJson out = OrderedJson::object();
    out["name"] = element.name;
    out["attributes"] = attributes_json(element.attributes);
    out["children"] = std::move(children);
    return out;
}

// A column or hypothesis: its attributes, its one text under `key` and its kept elements.
inline OrderedJson text_with_extras_json(const AttrList& attributes, std::string_view key,
                                         const std::string& text,
                                         const std::vector<RawElement>& extra) {
    OrderedJson out = OrderedJson::object();
    out["attributes"] = attributes_json(attributes);
    out[std::string(key)] = text;
    out["extra"] = raw_elements_json(extra);
    return out;
}

inline OrderedJson evidence_json(const Evidence& row) {
    OrderedJson values = OrderedJson::array();
    for (Cell cell : row.values) {
        if (cell < kRatingTexts.size()) {
            values.push_back(kRatingTexts[cell]);
        } else {
            values.push_back(nullptr);
        }
    }
    OrderedJson out = OrderedJson::object();
    out["attributes"] = attributes_json(row.attributes);
    out["number"] = row.number.str();
    out["code"] = row.code.str();
    out["name"] = row.name.str();
    out["date"] = row.date.str();
    out["time"] = row.time.str();
    out["link"] = row.link.str();
    out["notes"] = row.notes.str();
    out["type"] = row.type.str();
    out["credibility"] = enum_text(kLevelTexts, static_cast<std::uint8_t>(row.credibility));
    out["relevance"] = enum_text(kLevelTexts, static_cast<std::uint8_t>(row.relevance));
    out["flag"] = enum_text(kFlagTexts, static_cast<std::uint8_t>(row.flag));
    out["values"] = std::move(values);
    out["extra"] = raw_elements_json(row.extra);
    return out;
}

inline OrderedJson tree_of_matrix(const Matrix& matrix) {
    OrderedJson columns = OrderedJson::array();
    for (const Column& column : matrix.columns) {
        columns.push_back(
            text_with_extras_json(column.attributes, "width", column.width, column.extra));
    }
    OrderedJson hypotheses = OrderedJson::array();
    for (const Hypothesis& hypothesis : matrix.hypotheses) {
        hypotheses.push_back(text_with_extras_json(hypothesis.attributes, "name", hypothesis.name,
                                                   hypothesis.extra));
    }
    OrderedJson evidence = OrderedJson::array();
    for (const Evidence& row : matrix.evidence) {
        evidence.push_back(evidence_json(row));
    }
    OrderedJson out = OrderedJson::object();
    out["attributes"] = attributes_json(matrix.attributes);
    out["name"] = matrix.name;
    out["sort"] = matrix.sort;
    out["colorScheme"] = matrix.colorScheme;
    out["customColors"] = matrix.customColors ? raw_element_json(*matrix.customColors) : nullptr;
    out["columns"] = std::move(columns);
    out["hypotheses"] = std::move(hypotheses);
    out["evidence"] = std::move(evidence);
    out["ratingsQuestion"] =
        enum_text(kQuestionTexts, static_cast<std::uint8_t>(matrix.ratingsQuestion));
    out["veltraneAttributes"] = attributes_json(matrix.veltraneAttributes);
    out["veltraneExtra"] = raw_elements_json(matrix.veltraneExtra);
    out["extra"] = raw_elements_json(matrix.extra);
    return out;
}

inline OrderedJson tree_of_project(const Project& project) {
    OrderedJson matrices = OrderedJson::array();
    for (const Matrix& matrix : project.matrices) {
        matrices.push_back(tree_of_matrix(matrix));
    }
    OrderedJson out = OrderedJson::object();
    out["attributes"] = attributes_json(project.attributes);
    out["classification"] = project.classification;
    out["title"] = project.title;
    out["lastIndex"] = project.lastIndex;
    out["matrices"] = std::move(matrices);
    out["extra"] = raw_elements_json(project.extra);
    return out;
}

} // namespace veltrane::test_support
