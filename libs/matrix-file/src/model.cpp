#include "veltrane/model.hpp"

#include "utf8.hpp"

#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <unicode/uchar.h>

namespace veltrane {

RowText::RowText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    const auto size = static_cast<std::uint32_t>(text.size());
    block_ = new char[sizeof size + text.size()];
    std::memcpy(block_, &size, sizeof size);
    std::memcpy(block_ + sizeof size, text.data(), text.size());
}

RowText::~RowText() {
    delete[] block_;
}

std::string_view RowText::view() const noexcept {
    if (block_ == nullptr) {
        return {};
    }
    std::uint32_t size = 0;
    std::memcpy(&size, block_, sizeof size);
    return std::string_view(block_ + sizeof size, size);
}

std::ostream& operator<<(std::ostream& out, const RowText& text) {
    return out << text.view();
}

Project default_project() {
    Project project;
    project.lastIndex = "0";
    return project;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!u_isUWhiteSpace(utf8::decode_at(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = utf8::previous_start(text, end);
        std::size_t next = start;
        if (!u_isUWhiteSpace(utf8::decode_at(text, next))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::optional<Flag> parse_flag(std::string_view text) {
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty() || trimmed == "0") {
        return Flag::None;
    }
    if (trimmed == "1") {
        return Flag::Red;
    }
    if (trimmed == "2") {
        return Flag::Blue;
    }
    return std::nullopt;
}

} // namespace veltrane
