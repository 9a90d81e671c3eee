#pragma once

// JSON texts as the commands answer them. Answers are written straight to text, in the compact
// form of the JSON library (no whitespace, its escaping), so that a large answer such as a loaded
// project never exists as a tree of JSON values. Floats are written in their shortest form that
// reads back to the same 64-bit value.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veltrane {

// Spare capacity a large written answer keeps, so that the bridge can put its envelope
// ({"ok": ... }) around the text without copying it.
inline constexpr std::size_t kAnswerEnvelopeRoom = 8;

// One written JSON text.
class JsonText {
public:
    JsonText() : text_("null") {}
    // The compact text of a value tree. Throws the JSON library's error for a text that is not
    // UTF-8.
    JsonText(const nlohmann::ordered_json& value) : text_(value.dump()) {}
    // A text the caller wrote; it must be one JSON value.
    static JsonText from_written(std::string text) {
        JsonText written;
        written.text_ = std::move(text);
        return written;
    }

    const std::string& text() const& { return text_; }
    std::string take() && { return std::move(text_); }
    // The text, by the name the JSON library gives it.
    std::string dump() const { return text_; }
    bool operator==(const JsonText&) const = default;

private:
    std::string text_;
};

// Where written JSON goes: a string, or a counter that measures the text before it is written.
class JsonSizer {
public:
    void append(std::string_view text) { size_ += text.size(); }
    void push(char) { ++size_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

class JsonAppender {
public:
    explicit JsonAppender(std::string& out) : out_(out) {}
    void append(std::string_view text) { out_.append(text); }
    void push(char c) { out_.push_back(c); }

private:
    std::string& out_;
};

namespace json_detail {

// How many leading bytes of `text` need no escaping in a JSON string (no quote, backslash, control
// character or byte of a multi-byte sequence).
std::size_t plain_prefix(std::string_view text);
// The escape of one ASCII byte that needs one, as the JSON library writes it.
std::string_view ascii_escape(unsigned char c, char (&buffer)[8]);
// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);
// The JSON library's own text of a string it refuses (it throws its error) or accepts.
std::string library_string(std::string_view text);
// The shortest text of a finite double in the JSON library's notation.
std::string_view float_text(double value, char (&buffer)[40]);

} // namespace json_detail

// A JSON string: the bytes as they are, with the JSON library's escapes; a text that is not UTF-8
// throws the library's error.
template <class Sink> void write_json_string(Sink& out, std::string_view text) {
    const std::size_t plain = json_detail::plain_prefix(text);
    if (plain == text.size()) {
        out.push('"');
        out.append(text);
        out.push('"');
        return;
    }
    // The plain prefix is ASCII, so the rest decides whether the whole is UTF-8.
    if (!json_detail::is_utf8(text.substr(plain))) {
        out.append(json_detail::library_string(text));
        return;
    }
    out.push('"');
    std::size_t start = 0;
    for (std::size_t i = plain; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') {
            char buffer[8];
            out.append(text.substr(start, i - start));
            out.append(json_detail::ascii_escape(c, buffer));
            start = i + 1;
        }
    }
    out.append(text.substr(start));
    out.push('"');
}

// A number: the shortest text that reads back to the same double, in the JSON library's notation
// (1.0, 0.001, 1e-05, 1.5e+20, -0.0); a value that is not finite is null.
template <class Sink> void write_json_float(Sink& out, double value) {
    char buffer[40];
    out.append(json_detail::float_text(value, buffer));
}

template <class Sink, class Integer> void write_json_integer(Sink& out, Integer value) {
    char buffer[24];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
}

template <class Sink> void write_json_bool(Sink& out, bool value) {
    out.append(value ? "true" : "false");
}

// Writes a whole text with `write(sink)` twice: once to measure it, once into a string of exactly
// that size (and the envelope room), so that a large answer is never copied while it grows.
template <class Write> JsonText write_json_text(Write&& write) {
    JsonSizer sizer;
    write(sizer);
    std::string text;
    text.reserve(sizer.size() + kAnswerEnvelopeRoom);
    JsonAppender appender(text);
    write(appender);
    return JsonText::from_written(std::move(text));
}

} // namespace veltrane
