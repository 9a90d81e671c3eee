/*
 * Builds the errors that reading a matrix file can give and turns them into messages. Each factory
 * sets the kind and the fields that this kind's message is made from, so a new kind needs both a
 * factory and a case in format_matrix_file_error. Names and tokens from the file are shown through
 * quoted_form, which makes invisible characters readable, while detail texts are passed on as they
 * are.
 */
#include "veltrane/matrix_file_error.hpp"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace veltrane {

MatrixFileError MatrixFileError::io(std::string os_text) {
    MatrixFileError error;
    error.kind = Kind::Io;
    error.detail = std::move(os_text);
    return error;
}

MatrixFileError MatrixFileError::xml(std::string description) {
    MatrixFileError error;
    error.kind = Kind::Xml;
    error.detail = std::move(description);
    return error;
}

MatrixFileError MatrixFileError::encoding(std::string detail) {
    MatrixFileError error;
    error.kind = Kind::Encoding;
    error.detail = std::move(detail);
    return error;
}

MatrixFileError MatrixFileError::content_too_large(std::string detail) {
    MatrixFileError error;
    error.kind = Kind::ContentTooLarge;
    error.detail = std::move(detail);
    return error;
}

MatrixFileError MatrixFileError::format(std::string detail) {
    MatrixFileError error;
    error.kind = Kind::Format;
    error.detail = std::move(detail);
    return error;
}

MatrixFileError MatrixFileError::unknown_rating_token(std::string matrix, std::string evidence,
                                                      std::string token) {
    MatrixFileError error;
    error.kind = Kind::UnknownRatingToken;
    error.matrix = std::move(matrix);
    error.evidence = std::move(evidence);
    error.token = std::move(token);
    return error;
}

// The reader passes the number of hypotheses as the expected count and the number of the row's
// cells as the found one. Both have the same type, so swapped arguments would compile and give a
// wrong message.
MatrixFileError MatrixFileError::value_count(std::string matrix, std::string evidence,
                                             std::size_t expected_count, std::size_t found_count) {
    MatrixFileError error;
    error.kind = Kind::ValueCount;
    error.matrix = std::move(matrix);
    error.evidence = std::move(evidence);
    error.expected_count = expected_count;
    error.found_count = found_count;
    return error;
}

namespace {

// Characters that would be invisible, ambiguous or would combine with the quote around them.
bool needs_code_point_escape(UChar32 cp) {
    // The plain space is let through before the switch, whose U_SPACE_SEPARATOR case would
    // otherwise escape it just like a no-break space.
    if (cp == 0x20) {
        return false;
    }
    // Combining marks belong to categories that the switch lets through, so they need this test of
    // their own: U+0301 at the start of a text would attach to the opening quote.
    if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) {
        return true;
    }
    switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return true;
    default:
        return false;
    }
}

void append_code_point_escape(std::string& out, UChar32 cp) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    auto value = static_cast<std::uint32_t>(cp);
    do {
        digits[count++] = kHex[value & 0xF];
        value >>= 4;
    } while (value != 0);
    out += "\\u{";
    while (count > 0) {
        out.push_back(digits[--count]);
    }
    out.push_back('}');
}

} // namespace

std::string quoted_form(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t pos = 0;
    while (pos < length) {
        std::int32_t start = pos;
        UChar32 cp = 0;
        // Moves pos past the sequence it reads and makes cp negative if that is ill-formed, so the
        // loop advances in both cases.
        U8_NEXT(bytes, pos, length, cp);
        if (cp < 0) {
            // Texts of the model are valid UTF-8; a stray byte is shown as the replacement
            // character rather than passed through.
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (cp) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case 0:
            out += "\\0";
            continue;
        default:
            break;
        }
        if (needs_code_point_escape(cp)) {
            append_code_point_escape(out, cp);
        } else {
            // Copies the character's own bytes, from start up to the advanced pos, instead of
            // encoding cp again.
            out.append(text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(pos - start)));
        }
    }
    out.push_back('"');
    return out;
}

std::string format_matrix_file_error(const MatrixFileError& error) {
    switch (error.kind) {
    case MatrixFileError::Kind::Io:
        return "i/o error: " + error.detail;
    case MatrixFileError::Kind::Xml:
        return "xml error: " + error.detail;
    case MatrixFileError::Kind::Encoding:
    // Shares the prefix of encoding errors, so only the detail tells the two kinds apart in the
    // message.
    case MatrixFileError::Kind::ContentTooLarge:
        return "encoding error: " + error.detail;
    case MatrixFileError::Kind::Format:
        return "format error: " + error.detail;
    case MatrixFileError::Kind::UnknownRatingToken:
        return "matrix " + quoted_form(error.matrix) + ", evidence " + quoted_form(error.evidence) +
               ": unknown rating token " + quoted_form(error.token);
    case MatrixFileError::Kind::ValueCount:
        return "matrix " + quoted_form(error.matrix) + ", evidence " + quoted_form(error.evidence) +
               ": expected " + std::to_string(error.expected_count) + " value(s), found " +
               std::to_string(error.found_count);
    }
    // Reached only by a kind that has no case above.
    return "format error: " + error.detail;
}

} // namespace veltrane
