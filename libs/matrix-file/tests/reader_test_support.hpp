#pragma once

// Small helpers shared by the reader tests.

#include "veltrane/reader.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace veltrane::testing_support {

// One row of a table of texts the reader refuses, with the message it gives.
struct ErrorCase {
    std::string label;
    std::string text;
    std::string message;
};

inline void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.label;
}

// The error message of a failed parse, or a marker when the parse succeeded.
inline std::string parse_message(std::string_view text) {
    auto result = parse_project(text);
    return result ? std::string("(no error)") : format_matrix_file_error(result.error());
}

inline Project parse_ok(std::string_view text) {
    auto result = parse_project(text);
    EXPECT_TRUE(result) << text << "\n -> " << format_matrix_file_error(result.error());
    return result ? std::move(result).value() : Project{};
}

inline std::string in_root(std::string_view content) {
    return "<ACH-MATRICES>" + std::string(content) + "</ACH-MATRICES>";
}

inline RawNode text_node(std::string text) {
    return RawNode{std::move(text)};
}

inline RawNode element_node(RawElement element) {
    return RawNode{std::move(element)};
}

} // namespace veltrane::testing_support
