#pragma once

// The one error type of the matrix-file library and the project-file commands.

#include "veltrane/expected.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

struct MatrixFileError {
    // ContentTooLarge: content beyond a size bound, plain or decompressed; its message is that of
    // an Encoding error.
    enum class Kind { Io, Xml, Encoding, ContentTooLarge, Format, UnknownRatingToken, ValueCount };

    Kind kind = Kind::Format;
    // Io: the operating system's text; Xml: the XML reader's description;
    // Encoding, ContentTooLarge and Format: the detail.
    std::string detail;
    // UnknownRatingToken and ValueCount.
    std::string matrix;
    std::string evidence;
    std::string token;
    std::size_t expected_count = 0;
    std::size_t found_count = 0;

    static MatrixFileError io(std::string os_text);
    static MatrixFileError xml(std::string description);
    static MatrixFileError encoding(std::string detail);
    static MatrixFileError content_too_large(std::string detail);
    static MatrixFileError format(std::string detail);
    static MatrixFileError unknown_rating_token(std::string matrix, std::string evidence,
                                                std::string token);
    static MatrixFileError value_count(std::string matrix, std::string evidence,
                                       std::size_t expected_count, std::size_t found_count);
};

template <class T> using MatrixFileResult = Expected<T, MatrixFileError>;

// The message the commands answer, e.g. "format error: ..." or "matrix \"M1\", evidence ...".
std::string format_matrix_file_error(const MatrixFileError& error);

// Text between double quotes with backslash escapes for quotes, controls and invisible characters.
std::string quoted_form(std::string_view text);

} // namespace veltrane
