#pragma once

// A small pull tokenizer for the matrix file. It walks the decoded text once, front to back, and
// hands out events whose names and contents point into that text. It checks that what it reads is
// well-formed XML 1.0 (names, markup, matching end tags, closed references, the structure of a
// document type declaration, which it skips uninterpreted) and leaves the meaning of the events to
// its caller; attribute lists are read only when asked for. Nothing beyond the last event handed
// out is looked at. Characters are not held to XML's Char production: control characters and
// U+FFFE/U+FFFF, which files of earlier versions and of other tools hold raw, read as text.

#include "veltrane/model.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::xml {

enum class EventKind {
    StartTag,
    EmptyTag, // self-closing
    EndTag,
    Text,      // raw content, line ends not yet normalised
    CData,     // raw content of the section
    Reference, // name between '&' and ';'
    Comment,
    ProcessingInstruction,
    Declaration,
    Doctype,
    EndOfInput,
    Error, // the description is in Tokenizer::error()
};

struct Event {
    EventKind kind = EventKind::EndOfInput;
    // Tag name or reference name.
    std::string_view name;
    // Text, CDATA or comment content; for tags, everything between the name and the closing
    // '>' (or "/>"), i.e. the unparsed attribute list.
    std::string_view content;
    // For text and CDATA: whether the content may hold a carriage return, so that its line ends
    // need normalising; false guarantees that it holds none.
    bool has_cr = false;
};

class Tokenizer {
public:
    // Skips a leading byte-order mark.
    explicit Tokenizer(std::string_view text);

    EventKind next(Event& event);

    // Like next(), but first passes over ASCII white space that runs up to markup, as a container
    // drops it: the text event that white space would have been is not handed out.
    EventKind next_after_blank(Event& event);

    // Just after the start tag of an element: reads content made only of character data and
    // references that resolve to characters (the five predefined entities, character
    // references), up to the element's end tag, and consumes both. The text views the document
    // when no reference stood in it, else it is built in `scratch`. Content with anything else
    // in it (markup, a carriage return, any other reference, a fault) is left to next(): false,
    // nothing consumed.
    bool read_simple_content(std::string_view& text, std::string& scratch);

    // Number of elements currently open.
    std::size_t depth() const { return open_.size(); }

    // Description of the last error, with its line and column.
    const std::string& error() const { return error_; }

    // Parses the attribute list of a tag event into `out`, values normalised as for CDATA
    // attributes. False on malformed or repeated attributes or bad references; see error(). Stops,
    // with true, once `most` attributes are collected, leaving the rest of the tag unread.
    bool collect_attributes(const Event& tag, AttrList& out,
                            std::size_t most = static_cast<std::size_t>(-1));

private:
    EventKind fail(std::size_t at, std::string_view what);
    bool fail_attributes(std::size_t at, std::string_view what);
    EventKind read_text(Event& event);
    EventKind read_reference(Event& event);
    EventKind read_markup(Event& event);
    EventKind read_end_tag(Event& event);
    EventKind read_start_tag(Event& event);
    EventKind read_bang(Event& event);
    EventKind read_question(Event& event);
    EventKind read_doctype(Event& event);
    // From just after the '[' of an internal subset to just after its ']'; npos on an error.
    std::size_t skip_internal_subset(std::size_t begin, std::size_t pos);
    // A processing instruction at pos: the index just after its "?>", or npos on an error.
    std::size_t scan_processing_instruction(std::size_t pos, std::string_view& target,
                                            std::size_t& target_end);
    bool normalise_attribute_value(std::string_view raw, std::size_t at, std::string& out);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<std::string_view> open_;
    std::string error_;
};

// Decimal or x-prefixed hexadecimal digits after "&#": the character, or nothing for zero,
// surrogates, values above U+10FFFF and anything that is not such a number.
std::optional<char32_t> parse_character_reference(std::string_view digits);

// lt, gt, amp, apos, quot: the character; anything else gives nothing.
std::optional<char> predefined_entity(std::string_view name);

// Whether the whole of `text` is one XML name, as element and attribute names must be.
bool is_name(std::string_view text);

// Appends `raw` with each CR LF and each lone CR turned into LF.
void append_normalising_line_ends(std::string& out, std::string_view raw);

} // namespace veltrane::xml
