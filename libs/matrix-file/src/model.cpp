/*
 * Implements the compact text type of evidence rows, along with white space trimming and the
 * reading of flags. A RowText is a single word whose low bits tell where its bytes are: in the
 * word itself, in a heap block of its own or in a block of a pool, with zero standing for the
 * empty text. The constructor makes the inline and heap forms, and view and release must read the
 * same tagging.
 */
#include "veltrane/model.hpp"

#include "row_text_pool.hpp"
#include "veltrane/utf8.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <unicode/uchar.h>

namespace veltrane {

namespace {

// The byte of an inline text's word that holds its length, and where its bytes begin.
constexpr std::size_t kTagByte =
    std::endian::native == std::endian::little ? 0 : sizeof(std::uintptr_t) - 1;
// The tag has to be the word's lowest-order byte, so that its bit 0 is also bit 0 of the word.
// That byte comes first in memory on little-endian machines and last on big-endian ones, and the
// text takes the bytes beside it.
constexpr std::size_t kInlineStart = std::endian::native == std::endian::little ? 1 : 0;

} // namespace

RowText::RowText(std::string_view text) {
    if (text.empty()) {
        return;
    }
    if (text.size() <= kInlineCapacity) {
        unsigned char bytes[sizeof word_] = {};
        // Doubling the length and adding one keeps bit 0 set, which marks the text as inline: 3
        // bytes give the tag 7, and view gets back 7 >> 1 = 3.
        bytes[kTagByte] = static_cast<unsigned char>(text.size() * 2 + 1);
        std::memcpy(bytes + kInlineStart, text.data(), text.size());
        std::memcpy(&word_, bytes, sizeof word_);
        return;
    }
    // The length in front of a block has 32 bits, so a longer text is refused rather than stored
    // with a truncated length.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::bad_alloc();
    }
    const auto size = static_cast<std::uint32_t>(text.size());
    char* block = new char[RowTextPool::kBlockHeader + text.size()];
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + RowTextPool::kBlockHeader, text.data(), text.size());
    word_ = reinterpret_cast<std::uintptr_t>(block);
}

// Must not be called for an inline text, whose length and characters would be taken for a block's
// address. A zero word is fine, since delete[] ignores null. The word keeps its old value, so the
// caller must not use it afterwards.
void RowText::release() noexcept {
    if ((word_ & RowTextPool::kPooledBit) != 0) {
        RowTextPool::release(word_);
    } else {
        delete[] reinterpret_cast<char*>(word_);
    }
}

std::string_view RowText::view() const noexcept {
    if ((word_ & 1) != 0) {
        const char* bytes = reinterpret_cast<const char*>(&word_);
        return std::string_view(bytes + kInlineStart,
                                static_cast<unsigned char>(bytes[kTagByte]) >> 1);
    }
    // Clearing the two low bits gives the block's address, which works only while blocks are
    // aligned to at least four bytes. The zero word of an empty text becomes null here.
    const char* block = reinterpret_cast<const char*>(word_ & ~std::uintptr_t{3});
    if (block == nullptr) {
        return {};
    }
    std::uint32_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return std::string_view(block + RowTextPool::kBlockHeader, size);
}

std::ostream& operator<<(std::ostream& out, const RowText& text) {
    return out << text.view();
}

Project default_project() {
    Project project;
    project.lastIndex = "0";
    return project;
}

namespace {

bool is_ascii_white_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

// Every ASCII white space character has the White_Space property, so those are stripped first
// without property look-ups; only a non-ASCII character left at an end needs them.
std::string_view trim_white_space(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && is_ascii_white_space(text[first])) {
        ++first;
    }
    while (last > first && is_ascii_white_space(text[last - 1])) {
        --last;
    }
    text = text.substr(first, last - first);
    // Every byte of a non-ASCII character in UTF-8 is 0x80 or above, so ASCII bytes at both ends
    // mean that nothing is left to trim.
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 &&
                         static_cast<unsigned char>(text.back()) < 0x80)) {
        return text;
    }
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
        // Steps back by a whole character, and end moves only once that character has proved to be
        // white space. Decoding advances next, so start still marks the new end.
        std::size_t start = utf8::previous_start(text, end);
        std::size_t next = start;
        if (!u_isUWhiteSpace(utf8::decode_at(text, next))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

// A blank text means no flag, while one such as "3" or "01" gives nothing, which the reader
// reports as an unknown value.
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
