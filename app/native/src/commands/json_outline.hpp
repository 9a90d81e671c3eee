#pragma once

// A recogniser of the JSON grammar that keeps the text as written. It checks that a text is one
// JSON value and gives the members of a top-level object as spans of that text. No value is
// converted: a number stays the digits it was written with, however large or small, and a string
// keeps its escapes, so a file rewritten from these spans changes nothing it does not mean to.

#include "veltrane/expected.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class JsonKind { Object, Array, String, Number, Literal };

// One member of an object, viewing the text it was read from.
struct JsonMember {
    std::string key;             // the key with its escapes decoded
    std::string_view key_text;   // the key as written, quotation marks included
    std::string_view value_text; // the value as written, from its first byte to its last
    JsonKind kind = JsonKind::Literal;
};

struct JsonOutline {
    JsonKind kind = JsonKind::Literal;
    // An object's members in the order of the text; a key may come more than once.
    std::vector<JsonMember> members;
};

struct JsonFault {
    enum class Kind { Syntax, TooDeep };
    Kind kind = Kind::Syntax;
    // Syntax: where and what, as "parse error at line 2, column 13: unexpected ','; expected a
    // value" (columns count bytes from 1).
    std::string description;
};

// `text`, which must be UTF-8, as one JSON value with nothing but whitespace around it; a leading
// byte-order mark is skipped. An array or object nested deeper than `max_depth` levels (the
// outermost is the first) is a TooDeep fault unless a syntax fault comes before it.
Expected<JsonOutline, JsonFault> outline_json(std::string_view text, std::size_t max_depth);

// The string elements of `array_text`, an array that outline_json accepted, decoded and in order;
// elements of other kinds are skipped.
std::vector<std::string> json_array_strings(std::string_view array_text);

} // namespace veltrane
