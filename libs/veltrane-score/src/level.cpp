#include "veltrane/level.hpp"

#include <cstddef>

namespace veltrane {

namespace {

// Whether `text` equals `word` (capitals only) once each ASCII small letter of it is made capital;
// compared in place, since grades are read for every evidence row.
bool equals_in_capitals(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Level> parse_level(std::string_view text) {
    if (equals_in_capitals(text, "LOW")) {
        return Level::Low;
    }
    if (equals_in_capitals(text, "MEDIUM")) {
        return Level::Medium;
    }
    if (equals_in_capitals(text, "HIGH")) {
        return Level::High;
    }
    return std::nullopt;
}

} // namespace veltrane
