#include "commands/json_outline.hpp"

#include "veltrane/utf8.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace veltrane {
namespace {

// Thrown at the first fault; the scan goes no further.
struct Stop {
    JsonFault fault;
};

bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string code_point_name(std::uint32_t code_point) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = 12; shift >= 0; shift -= 4) {
        name.push_back(kHex[(code_point >> shift) & 0xF]);
    }
    return name;
}

class Scanner {
public:
    Scanner(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    JsonOutline whole_text() {
        static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (text_.starts_with(kByteOrderMark)) {
            at_ = kByteOrderMark.size();
        }
        JsonOutline outline;
        skip_whitespace();
        outline.kind = value(0, &outline.members);
        skip_whitespace();
        if (at_ != text_.size()) {
            fail(at_, "unexpected " + what_is_at(at_) + "; expected the end of the text");
        }
        return outline;
    }

    std::vector<std::string> array_strings() {
        std::vector<std::string> strings;
        expect('[');
        skip_whitespace();
        if (take(']')) {
            return strings;
        }
        do {
            skip_whitespace();
            if (at_ < text_.size() && text_[at_] == '"') {
                strings.emplace_back();
                string(&strings.back());
            } else {
                value(1, nullptr);
            }
            skip_whitespace();
        } while (take(','));
        return strings;
    }

private:
    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        const std::string_view before = text_.substr(0, at);
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t line_start = before.rfind('\n');
        const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
        throw Stop{{JsonFault::Kind::Syntax, "parse error at line " + std::to_string(line) +
                                                 ", column " + std::to_string(column) + ": " +
                                                 what}};
    }

    // The character at `at` as a message names it.
    std::string what_is_at(std::size_t at) const {
        if (at >= text_.size()) {
            return "end of text";
        }
        const auto c = static_cast<unsigned char>(text_[at]);
        if (c >= 0x20 && c < 0x7F) {
            return "'" + std::string(1, static_cast<char>(c)) + "'";
        }
        if (c < 0x80) {
            return code_point_name(c);
        }
        // The text is UTF-8: the lead byte tells the length of the character.
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return "'" + std::string(text_.substr(at, length)) + "'";
    }

    void skip_whitespace() {
        while (at_ < text_.size() && is_whitespace(text_[at_])) {
            ++at_;
        }
    }

    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    void expect(char c) {
        if (!take(c)) {
            fail(at_, "unexpected " + what_is_at(at_) + "; expected '" + std::string(1, c) + "'");
        }
    }

    // One value at the current position, within `depth` arrays and objects; the members of an
    // object go to `members` when it is given.
    JsonKind value(std::size_t depth, std::vector<JsonMember>* members) {
        if (at_ >= text_.size()) {
            fail(at_, "unexpected end of text; expected a value");
        }
        switch (text_[at_]) {
        case '{':
            object(depth, members);
            return JsonKind::Object;
        case '[':
            array(depth);
            return JsonKind::Array;
        case '"':
            string(nullptr);
            return JsonKind::String;
        case 't':
            literal("true");
            return JsonKind::Literal;
        case 'f':
            literal("false");
            return JsonKind::Literal;
        case 'n':
            literal("null");
            return JsonKind::Literal;
        default:
            if (text_[at_] == '-' || is_digit(text_[at_])) {
                number();
                return JsonKind::Number;
            }
            fail(at_, "unexpected " + what_is_at(at_) + "; expected a value");
        }
    }

    // Called at '[' or '{'; `depth` containers are around it.
    void open_container(std::size_t depth) {
        if (depth >= max_depth_) {
            throw Stop{{JsonFault::Kind::TooDeep, {}}};
        }
        ++at_;
        skip_whitespace();
    }

    void object(std::size_t depth, std::vector<JsonMember>* members) {
        open_container(depth);
        if (take('}')) {
            return;
        }
        for (bool first = true;; first = false) {
            skip_whitespace();
            if (at_ >= text_.size() || text_[at_] != '"') {
                fail(at_, "unexpected " + what_is_at(at_) +
                              (first ? "; expected a key or '}'" : "; expected a key"));
            }
            JsonMember member;
            const std::size_t key_start = at_;
            string(members != nullptr ? &member.key : nullptr);
            member.key_text = text_.substr(key_start, at_ - key_start);
            skip_whitespace();
            expect(':');
            skip_whitespace();
            const std::size_t value_start = at_;
            member.kind = value(depth + 1, nullptr);
            member.value_text = text_.substr(value_start, at_ - value_start);
            if (members != nullptr) {
                members->push_back(std::move(member));
            }
            skip_whitespace();
            if (take('}')) {
                return;
            }
            if (!take(',')) {
                fail(at_, "unexpected " + what_is_at(at_) + "; expected ',' or '}'");
            }
        }
    }

    void array(std::size_t depth) {
        open_container(depth);
        if (take(']')) {
            return;
        }
        for (;;) {
            skip_whitespace();
            value(depth + 1, nullptr);
            skip_whitespace();
            if (take(']')) {
                return;
            }
            if (!take(',')) {
                fail(at_, "unexpected " + what_is_at(at_) + "; expected ',' or ']'");
            }
        }
    }

    // A string at its opening quotation mark; its decoded text goes to `decoded` when given.
    void string(std::string* decoded) {
        const std::size_t opening = at_++;
        for (;;) {
            const std::size_t run = at_;
            while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\' &&
                   static_cast<unsigned char>(text_[at_]) >= 0x20) {
                ++at_;
            }
            if (decoded != nullptr) {
                decoded->append(text_.substr(run, at_ - run));
            }
            if (at_ >= text_.size()) {
                fail(opening, "invalid string: the text ends before its closing quotation mark");
            }
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return;
            }
            if (c != '\\') {
                fail(at_, "invalid string: control character " +
                              code_point_name(static_cast<unsigned char>(c)) + " must be escaped");
            }
            escape(decoded);
        }
    }

    // An escape at its backslash.
    void escape(std::string* decoded) {
        const std::size_t start = at_++;
        if (at_ >= text_.size()) {
            fail(start, "invalid string: the text ends within an escape");
        }
        char plain = 0;
        switch (text_[at_]) {
        case '"':
        case '\\':
        case '/':
            plain = text_[at_];
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            unicode_escape(start, decoded);
            return;
        default:
            fail(start, "invalid string: " + what_is_at(at_) + " after a backslash is no escape");
        }
        ++at_;
        if (decoded != nullptr) {
            decoded->push_back(plain);
        }
    }

    // The four hexadecimal digits after "\u", which the position is at.
    std::uint32_t hex_unit(std::size_t escape_start) {
        ++at_;
        std::uint32_t unit = 0;
        const char* digits = text_.data() + at_;
        if (text_.size() - at_ < 4 ||
            std::from_chars(digits, digits + 4, unit, 16).ptr != digits + 4) {
            fail(escape_start, "invalid string: '\\u' must be followed by four hexadecimal "
                               "digits");
        }
        at_ += 4;
        return unit;
    }

    void unicode_escape(std::size_t start, std::string* decoded) {
        std::uint32_t code_point = hex_unit(start);
        if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
            fail(start, "invalid string: the low surrogate " + code_point_name(code_point) +
                            " follows no high surrogate");
        }
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            const std::size_t second = at_;
            if (!text_.substr(at_).starts_with("\\u")) {
                fail(start, "invalid string: the high surrogate " + code_point_name(code_point) +
                                " must be followed by the escape of a low surrogate");
            }
            ++at_;
            const std::uint32_t low = hex_unit(second);
            if (low < 0xDC00 || low > 0xDFFF) {
                fail(start, "invalid string: the high surrogate " + code_point_name(code_point) +
                                " must be followed by the escape of a low surrogate");
            }
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        }
        if (decoded != nullptr) {
            utf8::append(*decoded, code_point);
        }
    }

    void digits(const char* after) {
        if (at_ >= text_.size() || !is_digit(text_[at_])) {
            fail(at_, std::string("invalid number: a digit must follow ") + after);
        }
        while (at_ < text_.size() && is_digit(text_[at_])) {
            ++at_;
        }
    }

    void number() {
        // Called at '-' or a digit, so only a '-' can lack the digits that follow. A leading zero
        // stands alone; what follows it is the next token.
        take('-');
        if (!take('0')) {
            digits("'-'");
        }
        if (take('.')) {
            digits("the decimal point");
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            digits("the exponent mark");
        }
    }

    void literal(std::string_view word) {
        if (!text_.substr(at_).starts_with(word)) {
            fail(at_, "invalid literal; expected true, false or null");
        }
        at_ += word.size();
    }

    std::string_view text_;
    std::size_t max_depth_;
    std::size_t at_ = 0;
};

} // namespace

Expected<JsonOutline, JsonFault> outline_json(std::string_view text, std::size_t max_depth) {
    try {
        return Scanner(text, max_depth).whole_text();
    } catch (Stop& stop) {
        return unexpected(std::move(stop.fault));
    }
}

std::vector<std::string> json_array_strings(std::string_view array_text) {
    try {
        return Scanner(array_text, SIZE_MAX).array_strings();
    } catch (const Stop&) {
        return {}; // not an array outline_json accepted
    }
}

} // namespace veltrane
