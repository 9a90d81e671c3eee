/*
 * Splits an XML document held in memory into events (tags, text, references, comments, CDATA
 * sections and declarations) whose names and contents are views of the document. Callers pull one
 * event at a time from next or next_after_blank, which pick a read_ method by the bytes ahead; it
 * fills the event and moves pos_ past what it read. The stack open_ pairs end tags with start
 * tags. Attributes are only delimited at first; collect_attributes parses and normalises them from
 * the tag's event when asked. A failed read stores error_ and moves pos_ to the end, which stops
 * the reading.
 */
#include "xml_tokenizer.hpp"

#include "same_bytes.hpp"
#include "veltrane/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veltrane::xml {

namespace {

enum : unsigned char {
    kNameStart = 1,
    kNameChar = 2,
    kSpace = 4,
    // Where a run of character data inside an element ends or needs a closer look: markup, a
    // reference, ']' and a carriage return.
    kTextStop = 16,
    // Where a run of text outside every element ends.
    kMarkup = 32,
    // Where the search for the end of a start tag stops outside quoted values.
    kTagStop = 64,
    // What attribute-value normalisation changes or checks.
    kValueStop = 128,
};

// Only ASCII is classified as a name character here; names with other characters are checked
// against the full XML rules by code point.
constexpr std::array<unsigned char, 256> make_char_classes() {
    // Entries start at zero, so bytes from 0x80 up belong to no class; scan_name relies on this to
    // leave its ASCII loop and decode them.
    std::array<unsigned char, 256> classes{};
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[c] = kNameStart | kNameChar;
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        classes[c] = kNameStart | kNameChar;
    }
    for (int c = '0'; c <= '9'; ++c) {
        classes[c] = kNameChar;
    }
    classes['_'] = kNameStart | kNameChar;
    classes[':'] = kNameStart | kNameChar;
    classes['-'] = kNameChar;
    classes['.'] = kNameChar;
    classes[' '] = kSpace;
    classes['\t'] = kSpace | kValueStop;
    classes['\n'] = kSpace | kValueStop;
    // A carriage return is the one white-space byte that also stops a text run, because line ends
    // in text need normalising; tabs and line feeds pass through unchanged.
    classes['\r'] = kSpace | kValueStop | kTextStop;
    classes['<'] = kTextStop | kMarkup | kTagStop | kValueStop;
    classes['&'] = kTextStop | kMarkup | kValueStop;
    classes[']'] = kTextStop;
    classes['>'] = kTagStop;
    classes['"'] = kTagStop;
    classes['\''] = kTagStop;
    return classes;
}

constexpr std::array<unsigned char, 256> kCharClasses = make_char_classes();

// The cast matters where char is signed: byte 0xC3 would be -61 and index before the table. cls
// may combine several bits, and one match is enough.
inline bool has_class(char c, unsigned char cls) {
    return (kCharClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

inline bool is_space(char c) {
    return has_class(c, kSpace);
}

// Byte sets searched sixteen bytes at a time where the machine allows; each names its class for
// the bytes that remain.
#if defined(__SSE2__)
inline __m128i bytes_equal(__m128i v, char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

#endif

// match and kClass must describe the same four bytes: the vector loop uses match, and the last
// bytes, fewer than sixteen, go through the table. A byte added to one alone would be found or
// missed depending on its position.
struct TextStopBytes {
    static constexpr unsigned char kClass = kTextStop;
#if defined(__SSE2__)
    static __m128i match(__m128i v) {
        return _mm_or_si128(_mm_or_si128(bytes_equal(v, '<'), bytes_equal(v, '&')),
                            _mm_or_si128(bytes_equal(v, ']'), bytes_equal(v, '\r')));
    }
#endif
};

struct MarkupBytes {
    static constexpr unsigned char kClass = kMarkup;
#if defined(__SSE2__)
    static __m128i match(__m128i v) {
        return _mm_or_si128(bytes_equal(v, '<'), bytes_equal(v, '&'));
    }
#endif
};

// Index of the first byte of the set in text[pos, end), or end.
template <class Set>
std::size_t find_first(std::string_view text, std::size_t pos, std::size_t end) {
    const char* data = text.data();
#if defined(__SSE2__)
    while (pos + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(Set::match(v)));
        // Bit k of mask is set when byte k matched, so the lowest set bit is the first match: a
        // '<' as the fourth byte of a block gives mask 8, ctz 3 and the result pos + 3. A zero
        // mask must not reach __builtin_ctz, whose result is then undefined.
        if (mask != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        pos += 16;
    }
#endif
    while (pos < end && !has_class(data[pos], Set::kClass)) {
        ++pos;
    }
    return pos;
}

// Index of the first byte in text[pos, end) other than space, tab, line feed and carriage
// return, or end.
std::size_t skip_blank(std::string_view text, std::size_t pos, std::size_t end) {
    const char* data = text.data();
#if defined(__SSE2__)
    while (pos + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(bytes_equal(v, ' '), bytes_equal(v, '\n')),
                         _mm_or_si128(bytes_equal(v, '\t'), bytes_equal(v, '\r')));
        // _mm_movemask_epi8 fills only the low sixteen bits, so the inverted mask is cut back to
        // them; without that, an all-blank block would look like a hit at offset 16.
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(other));
        }
        pos += 16;
    }
#endif
    while (pos < end && has_class(data[pos], kSpace)) {
        ++pos;
    }
    return pos;
}

struct CodeRange {
    char32_t first;
    char32_t last;
};

// XML 1.0 (fifth edition) NameStartChar and the further NameChar ranges, above ASCII.
constexpr CodeRange kNameStartRanges[] = {{0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},
                                          {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D},
                                          {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF},
                                          {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF}};
constexpr CodeRange kNameOnlyRanges[] = {{0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

template <std::size_t N> bool in_ranges(char32_t cp, const CodeRange (&ranges)[N]) {
    for (const CodeRange& r : ranges) {
        if (cp >= r.first && cp <= r.last) {
            return true;
        }
    }
    return false;
}

// Length of the name character at pos (0 if there is none); `start` asks for a NameStartChar.
inline std::size_t name_char_length(std::string_view text, std::size_t pos, bool start) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
        return has_class(c, start ? kNameStart : kNameChar) ? 1 : 0;
    }
    std::size_t length;
    const char32_t cp = utf8::decode_checked(text, pos, length);
    if (length == 0) {
        return 0;
    }
    // The first character must come from the start ranges; later ones may also come from the
    // name-only ranges, so U+00B7 can continue a name but not begin one.
    const bool ok = in_ranges(cp, kNameStartRanges) || (!start && in_ranges(cp, kNameOnlyRanges));
    return ok ? length : 0;
}

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_space(text[pos])) {
        ++pos;
    }
    return pos;
}

// End of the longest name starting at pos (pos itself when no name starts there).
std::size_t scan_name(std::string_view text, std::size_t pos) {
    const std::size_t n = text.size();
    if (pos >= n) {
        return pos;
    }
    std::size_t length = name_char_length(text, pos, true);
    if (length == 0) {
        return pos;
    }
    pos += length;
    for (;;) {
        // ASCII runs go by table lookup alone; a byte from 0x80 up leaves this loop and is
        // decoded, after which the loop resumes.
        while (pos < n && has_class(text[pos], kNameChar)) {
            ++pos;
        }
        if (pos >= n || static_cast<unsigned char>(text[pos]) < 0x80) {
            return pos;
        }
        length = name_char_length(text, pos, false);
        if (length == 0) {
            return pos;
        }
        pos += length;
    }
}

// "xml" in any letter case but the small letters of the declaration.
bool is_reserved_target(std::string_view target) {
    // OR with 0x20 turns an ASCII capital into its small letter and leaves small letters alone:
    // 'X' is 0x58 and becomes 0x78, 'x'. So XML and Xml are reserved, while the length test lets
    // longer names such as xml-stylesheet through.
    return target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
           (target[2] | 0x20) == 'l' && target != "xml";
}

std::string location(std::string_view text, std::size_t at) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r') {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

constexpr std::size_t npos = std::string_view::npos;

} // namespace

std::optional<char32_t> parse_character_reference(std::string_view digits) {
    bool hex = !digits.empty() && digits.front() == 'x';
    if (hex) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        // For "x41" the value goes 4, then 4 * 16 + 1 = 65, the letter A.
        value = value * (hex ? 16 : 10) + digit;
        // Testing after each digit keeps the arithmetic in range: the largest value carried on is
        // 0x10FFFF, and sixteen times that plus 15 still fits 32 bits, however many digits follow.
        if (value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    // Zero and the surrogates are no XML characters, and a surrogate has no valid UTF-8 form for
    // the callers to append.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

bool is_name(std::string_view text) {
    return !text.empty() && scan_name(text, 0) == text.size();
}

// The five entities XML defines without a declaration. Names are compared exactly, so "LT" gives
// no result.
std::optional<char> predefined_entity(std::string_view name) {
    if (name == "lt") {
        return '<';
    }
    if (name == "gt") {
        return '>';
    }
    if (name == "amp") {
        return '&';
    }
    if (name == "apos") {
        return '\'';
    }
    if (name == "quot") {
        return '"';
    }
    return std::nullopt;
}

// Appends to out rather than replacing it. CR LF and a lone CR each become one line feed; a text
// without CR, found by one memchr, is appended whole.
void append_normalising_line_ends(std::string& out, std::string_view raw) {
    const void* cr = std::memchr(raw.data(), '\r', raw.size());
    if (cr == nullptr) {
        out.append(raw);
        return;
    }
    std::size_t start = 0;
    std::size_t i = static_cast<std::size_t>(static_cast<const char*>(cr) - raw.data());
    while (i < raw.size()) {
        // Copies the run before the carriage return and skips a line feed right after it:
        // "a\r\nb\rc" becomes "a\nb\nc", with start moving from 0 to 3 and then to 5.
        if (raw[i] == '\r') {
            out.append(raw.substr(start, i - start));
            out.push_back('\n');
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
        ++i;
    }
    out.append(raw.substr(start));
}

// Keeps a view of the text, not a copy: events and open_ point into it too, so the document must
// outlive them.
Tokenizer::Tokenizer(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
        pos_ = 3;
    }
}

// Returns Error so that a read_ method can end with this call. With pos_ at the end, a further
// call of next gives EndOfInput instead of reading on from the middle of broken markup.
EventKind Tokenizer::fail(std::size_t at, std::string_view what) {
    error_ = std::string(what) + " at " + location(text_, at);
    pos_ = text_.size();
    return EventKind::Error;
}

// Leaves pos_ alone, unlike fail: the tag has been read already and pos_ stands behind it.
bool Tokenizer::fail_attributes(std::size_t at, std::string_view what) {
    error_ = std::string(what) + " at " + location(text_, at);
    return false;
}

EventKind Tokenizer::next(Event& event) {
    if (pos_ >= text_.size()) {
        event = Event{};
        return event.kind = EventKind::EndOfInput;
    }
    const char c = text_[pos_];
    if (c == '<') {
        return event.kind = read_markup(event);
    }
    if (c == '&') {
        return event.kind = read_reference(event);
    }
    return event.kind = read_text(event);
}

// White space is dropped only when markup follows it: a line feed and two spaces before a start
// tag give just that tag's event, but before an 'x' they stay at the front of the text event,
// because pos_ has not moved when next takes over.
EventKind Tokenizer::next_after_blank(Event& event) {
    const std::size_t n = text_.size();
    const std::size_t i = skip_blank(text_, pos_, n);
    if (i + 1 < n && text_[i] == '<') {
        pos_ = i;
        // Tags, the usual case, without the general dispatch.
        switch (text_[i + 1]) {
        case '/':
            return event.kind = read_end_tag(event);
        case '!':
        case '?':
            return event.kind = read_markup(event);
        default:
            return event.kind = read_start_tag(event);
        }
    }
    return next(event);
}

// A shortcut for an element that holds only text and references, to be called with pos_ at the
// start of the content of the element on top of open_. On success the end tag is consumed as well,
// so no EndTag event follows. On failure it reports no error and leaves pos_ and open_ as they
// were, so the same bytes can be read again with next.
bool Tokenizer::read_simple_content(std::string_view& text, std::string& scratch) {
    if (open_.empty()) {
        return false;
    }
    const std::size_t n = text_.size();
    const std::size_t start = pos_;
    // Bytes from run_start on are not yet in scratch; scratch is used once a reference stood.
    std::size_t run_start = start;
    bool built = false;
    auto give_up = [&] {
        scratch.clear();
        return false;
    };
    std::size_t i = start;
    for (;;) {
        i = find_first<TextStopBytes>(text_, i, n);
        if (i >= n) {
            return give_up();
        }
        const char c = text_[i];
        if (c == '<') {
            break;
        }
        if (c == '&') {
            std::size_t end = i + 1;
            while (end < n && text_[end] != ';' && text_[end] != '<' && text_[end] != '&' &&
                   !is_space(text_[end])) {
                ++end;
            }
            if (end >= n || text_[end] != ';') {
                return give_up();
            }
            const std::string_view name = text_.substr(i + 1, end - i - 1);
            if (!built) {
                scratch.clear();
                built = true;
            }
            // For the content "x&amp;y" at offset 3, the run "x" is copied from 3, then '&' is
            // added and run_start becomes 9; the rest, "y", is copied after the loop.
            scratch.append(text_.data() + run_start, i - run_start);
            if (name.starts_with('#')) {
                const std::optional<char32_t> cp = parse_character_reference(name.substr(1));
                if (!cp) {
                    return give_up();
                }
                utf8::append(scratch, *cp);
            } else if (const std::optional<char> ch = predefined_entity(name)) {
                scratch.push_back(*ch);
            } else {
                return give_up();
            }
            i = end + 1;
            run_start = i;
            continue;
        }
        // A lone ']' is text; "]]>" and a carriage return are left to next().
        if (c != ']' || text_.compare(i, 3, "]]>") == 0) {
            return give_up();
        }
        ++i;
    }
    // The end tag must have its plain form: "</", the open element's name and '>', without white
    // space. Testing close against n first keeps the bytes read here in range, as close lies
    // behind the others. A child element, comment or CDATA section fails here and is left to next.
    const std::string_view open = open_.back();
    const std::size_t close = i + 2 + open.size();
    if (close >= n || text_[i + 1] != '/' || text_[close] != '>' ||
        !same_bytes(text_.data() + i + 2, open.data(), open.size())) {
        return give_up();
    }
    if (built) {
        // The run after the last reference, possibly empty. text then points into scratch and
        // holds only until scratch changes; without a reference it points into the document.
        scratch.append(text_.data() + run_start, i - run_start);
        text = scratch;
    } else {
        text = text_.substr(start, i - start);
    }
    open_.pop_back();
    pos_ = close + 1;
    return true;
}

// Text runs up to the next markup or reference.
EventKind Tokenizer::read_text(Event& event) {
    // Text and references come out separately: "a&amp;b" gives the text a, the reference amp and
    // the text b. The content is raw and keeps its carriage returns, which has_cr reports.
    const std::size_t n = text_.size();
    std::size_t i = pos_;
    bool has_cr = false;
    if (open_.empty()) {
        // Outside every element its caller looks only at whether it is white space.
        i = find_first<MarkupBytes>(text_, i, n);
    } else {
        for (;;) {
            i = find_first<TextStopBytes>(text_, i, n);
            if (i >= n || text_[i] == '<' || text_[i] == '&') {
                break;
            }
            if (text_[i] == '\r') {
                has_cr = true;
            } else if (text_.compare(i, 3, "]]>") == 0) {
                return fail(i, "']]>' in character data");
            }
            // Steps over one byte only, so that "]]]>" is still caught: the first ']' passes and
            // the search stops again at the second.
            ++i;
        }
    }
    event.name = {};
    event.content = text_.substr(pos_, i - pos_);
    // Outside every element the text is not looked at closely; say it may hold one.
    event.has_cr = has_cr || open_.empty();
    pos_ = i;
    return EventKind::Text;
}

EventKind Tokenizer::read_reference(Event& event) {
    const std::size_t n = text_.size();
    std::size_t end = pos_ + 1;
    // Stopping at markup and white space keeps a stray '&' from being paired with a ';' further on
    // in the text.
    while (end < n && text_[end] != ';' && text_[end] != '<' && text_[end] != '&' &&
           !is_space(text_[end])) {
        ++end;
    }
    if (end >= n || text_[end] != ';') {
        return fail(pos_, "reference not closed by ';'");
    }
    std::string_view name = text_.substr(pos_ + 1, end - pos_ - 1);
    // Character references and the empty name are judged by the caller.
    if (!name.empty() && name.front() != '#' && scan_name(name, 0) != name.size()) {
        return fail(pos_, "invalid name in reference &" + std::string(name) + ";");
    }
    event.name = name;
    event.content = {};
    pos_ = end + 1;
    return EventKind::Reference;
}

EventKind Tokenizer::read_markup(Event& event) {
    const std::size_t n = text_.size();
    if (pos_ + 1 >= n) {
        return fail(pos_, "unexpected end of input after '<'");
    }
    switch (text_[pos_ + 1]) {
    case '/':
        return read_end_tag(event);
    case '!':
        return read_bang(event);
    case '?':
        return read_question(event);
    default:
        return read_start_tag(event);
    }
}

EventKind Tokenizer::read_end_tag(Event& event) {
    const std::size_t begin = pos_;
    // The usual case first: the name of the open element directly followed by '>'.
    if (!open_.empty()) {
        const std::string_view open = open_.back();
        const std::size_t close = begin + 2 + open.size();
        // A '>' after as many bytes as the open name has, together with equal bytes, proves the
        // tag without scanning its name again. The test of close comes first, so the comparison
        // stays inside the text.
        if (close < text_.size() && text_[close] == '>' &&
            same_bytes(text_.data() + begin + 2, open.data(), open.size())) {
            open_.pop_back();
            event.name = text_.substr(begin + 2, open.size());
            event.content = {};
            pos_ = close + 1;
            return EventKind::EndTag;
        }
    }
    // The full form, which also takes white space before '>' and tells the errors apart.
    std::size_t name_end = scan_name(text_, pos_ + 2);
    if (name_end == pos_ + 2) {
        return fail(begin, "invalid end tag name");
    }
    std::string_view name = text_.substr(pos_ + 2, name_end - pos_ - 2);
    std::size_t close = skip_spaces(text_, name_end);
    if (close >= text_.size()) {
        return fail(begin, "unexpected end of input in end tag");
    }
    if (text_[close] != '>') {
        return fail(close, "unexpected character in end tag </" + std::string(name) + ">");
    }
    if (open_.empty()) {
        return fail(begin, "end tag </" + std::string(name) + "> without an open element");
    }
    if (open_.back() != name) {
        return fail(begin, "end tag </" + std::string(name) +
                               "> does not match the open element <" + std::string(open_.back()) +
                               ">");
    }
    open_.pop_back();
    event.name = name;
    event.content = {};
    pos_ = close + 1;
    return EventKind::EndTag;
}

EventKind Tokenizer::read_start_tag(Event& event) {
    const std::size_t begin = pos_;
    const std::size_t n = text_.size();
    std::size_t name_end = scan_name(text_, pos_ + 1);
    if (name_end == pos_ + 1) {
        return fail(begin, "invalid element name after '<'");
    }
    std::string_view name = text_.substr(pos_ + 1, name_end - pos_ - 1);
    if (name_end < n && text_[name_end] == '>') {
        // No attributes: the common case.
        event.name = name;
        // Empty, but still a view into text_: collect_attributes works out offsets from
        // content.data(), which a default-made view would not give.
        event.content = text_.substr(name_end, 0);
        pos_ = name_end + 1;
        // A start tag pushes its name, and read_end_tag or read_simple_content pops it; the entry
        // is a view of the document.
        open_.push_back(name);
        return EventKind::StartTag;
    }
    if (name_end < n && !is_space(text_[name_end]) && text_[name_end] != '/') {
        return fail(name_end, "unexpected character in element name");
    }
    // Find the closing '>' outside quoted values.
    std::size_t i = name_end;
    // A quoted value is jumped over whole, so a '>' in it does not end the tag. For an element a
    // at offset 0 with the attribute b="x>y", i stops at the opening quote at 5, jumps to 10,
    // behind the closing quote, and finds the real '>' there.
    while (i < n) {
        while (i < n && !has_class(text_[i], kTagStop)) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const char c = text_[i];
        if (c == '>') {
            break;
        }
        // A '<' inside quotes is not seen here; normalise_attribute_value refuses it.
        if (c == '<') {
            return fail(i, "unexpected '<' in a tag");
        }
        const void* quote = std::memchr(text_.data() + i + 1, c, n - i - 1);
        if (quote == nullptr) {
            i = n;
            break;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data()) + 1;
    }
    if (i >= n) {
        return fail(begin, "unexpected end of input in a tag");
    }
    // Only a '/' directly before '>' closes the element. Another one outside quotes stays in
    // content for collect_attributes to judge.
    bool self_closing = i > name_end && text_[i - 1] == '/';
    std::size_t content_end = self_closing ? i - 1 : i;
    event.name = name;
    event.content = text_.substr(name_end, content_end - name_end);
    pos_ = i + 1;
    // An empty element is not pushed on open_, so no end tag is expected; EmptyTag stands for both
    // its ends.
    if (self_closing) {
        return EventKind::EmptyTag;
    }
    open_.push_back(name);
    return EventKind::StartTag;
}

EventKind Tokenizer::read_bang(Event& event) {
    const std::size_t begin = pos_;
    std::string_view rest = text_.substr(pos_);
    event.name = {};
    if (rest.starts_with("<!--")) {
        // The search starts behind "<!--", so the opening dashes cannot serve as the closing ones:
        // "<!-->" is not a whole comment.
        std::size_t end = text_.find("-->", pos_ + 4);
        if (end == npos) {
            return fail(begin, "comment not closed");
        }
        event.content = text_.substr(pos_ + 4, end - pos_ - 4);
        pos_ = end + 3;
        return EventKind::Comment;
    }
    if (rest.starts_with("<![CDATA[")) {
        std::size_t end = text_.find("]]>", pos_ + 9);
        if (end == npos) {
            return fail(begin, "CDATA section not closed");
        }
        event.content = text_.substr(pos_ + 9, end - pos_ - 9);
        event.has_cr = event.content.find('\r') != npos;
        pos_ = end + 3;
        return EventKind::CData;
    }
    if (rest.starts_with("<!DOCTYPE")) {
        return read_doctype(event);
    }
    return fail(begin, "unknown markup after '<!'");
}

// The declaration is skipped, not interpreted: only its shape is checked. A name, then white
// space, the words and quoted literals of an external identifier, an optional internal subset
// and '>'.
EventKind Tokenizer::read_doctype(Event& event) {
    const std::size_t begin = pos_;
    const std::size_t n = text_.size();
    // Nine is the length of "<!DOCTYPE". White space must follow it: an unmoved name_start means
    // there was none.
    const std::size_t name_start = skip_spaces(text_, pos_ + 9);
    const std::size_t name_end = scan_name(text_, name_start);
    if (name_start == pos_ + 9 || name_end == name_start) {
        return fail(begin, "document type declaration without a name");
    }
    std::size_t i = name_end;
    bool subset_read = false;
    while (i < n) {
        const char c = text_[i];
        if (c == '>') {
            event.content = text_.substr(pos_ + 9, i - pos_ - 9);
            pos_ = i + 1;
            return EventKind::Doctype;
        }
        if (is_space(c)) {
            ++i;
        } else if (subset_read) {
            return fail(i, "unexpected character after the internal subset");
        } else if (c == '"' || c == '\'') {
            std::size_t close = text_.find(c, i + 1);
            if (close == npos) {
                break;
            }
            i = close + 1;
        } else if (c == '[') {
            i = skip_internal_subset(begin, i + 1);
            // skip_internal_subset has already called fail, so error_ and pos_ are set.
            if (i == npos) {
                return EventKind::Error;
            }
            subset_read = true;
        } else if (c == ']') {
            return fail(i, "unexpected ']' in document type declaration");
        } else if (has_class(c, kNameChar) || static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t word_end = scan_name(text_, i);
            if (word_end == i) {
                return fail(i, "unexpected character in document type declaration");
            }
            i = word_end;
        } else {
            return fail(i, "unexpected character in document type declaration");
        }
    }
    return fail(begin, "document type declaration not closed");
}

// Markup declarations, processing instructions, comments, parameter-entity references and white
// space, each of them closed, up to the subset's ']'.
std::size_t Tokenizer::skip_internal_subset(std::size_t begin, std::size_t pos) {
    // Returns the index behind ']' or, after calling fail, npos. begin is where the whole
    // declaration starts, so an unclosed subset is reported there and not at the end of the input.
    const std::size_t n = text_.size();
    for (;;) {
        pos = skip_spaces(text_, pos);
        if (pos >= n) {
            fail(begin, "document type declaration not closed");
            return npos;
        }
        const char c = text_[pos];
        if (c == ']') {
            return pos + 1;
        }
        std::string_view rest = text_.substr(pos);
        if (c == '%') {
            const std::size_t name_end = scan_name(text_, pos + 1);
            if (name_end == pos + 1 || name_end >= n || text_[name_end] != ';') {
                fail(pos, "malformed parameter-entity reference in the internal subset");
                return npos;
            }
            pos = name_end + 1;
        } else if (rest.starts_with("<!--")) {
            const std::size_t end = text_.find("-->", pos + 4);
            if (end == npos) {
                fail(pos, "comment not closed");
                return npos;
            }
            pos = end + 3;
        } else if (rest.starts_with("<?")) {
            std::string_view target;
            std::size_t target_end;
            pos = scan_processing_instruction(pos, target, target_end);
            if (pos == npos) {
                return npos;
            }
        } else if (rest.starts_with("<!ELEMENT") || rest.starts_with("<!ATTLIST") ||
                   rest.starts_with("<!ENTITY") || rest.starts_with("<!NOTATION")) {
            // Up to its '>', outside quoted literals; no markup or brackets nest in it.
            const std::size_t decl = pos;
            // Steps behind "<!", since a '<' met from here on outside quotes is an error.
            pos += 2;
            for (;;) {
                if (pos >= n) {
                    fail(decl, "markup declaration not closed");
                    return npos;
                }
                const char d = text_[pos];
                if (d == '>') {
                    ++pos;
                    break;
                }
                // Literals are jumped over: in an ENTITY declaration with the value "a>b", the
                // first '>' belongs to the value and does not end the declaration.
                if (d == '"' || d == '\'') {
                    const std::size_t close = text_.find(d, pos + 1);
                    if (close == npos) {
                        fail(decl, "markup declaration not closed");
                        return npos;
                    }
                    pos = close + 1;
                    continue;
                }
                if (d == '<' || d == '[' || d == ']') {
                    fail(pos, "markup declaration not closed");
                    return npos;
                }
                ++pos;
            }
        } else {
            fail(pos, "unexpected markup in the internal subset");
            return npos;
        }
    }
}

// Shared by read_question and skip_internal_subset. On success it sets target and target_end and
// returns the index behind "?>", leaving pos_ to the caller; otherwise it calls fail and returns
// npos.
std::size_t Tokenizer::scan_processing_instruction(std::size_t pos, std::string_view& target,
                                                   std::size_t& target_end) {
    const std::size_t begin = pos;
    target_end = scan_name(text_, pos + 2);
    if (target_end == pos + 2) {
        fail(begin, "invalid processing instruction target");
        return npos;
    }
    // The search starts at target_end, so "<?a?>" gives an end equal to target_end: an instruction
    // without data, which needs no white space after its target.
    std::size_t end = text_.find("?>", target_end);
    if (end == npos) {
        fail(begin, "processing instruction not closed");
        return npos;
    }
    if (end != target_end && !is_space(text_[target_end])) {
        fail(target_end, "unexpected character after processing instruction target");
        return npos;
    }
    target = text_.substr(pos + 2, target_end - pos - 2);
    if (is_reserved_target(target)) {
        fail(begin, "processing instruction target " + std::string(target) + " is reserved");
        return npos;
    }
    return end + 2;
}

EventKind Tokenizer::read_question(Event& event) {
    std::string_view target;
    std::size_t target_end;
    const std::size_t after = scan_processing_instruction(pos_, target, target_end);
    if (after == npos) {
        return EventKind::Error;
    }
    event.name = target;
    event.content = text_.substr(target_end, after - 2 - target_end);
    pos_ = after;
    return target == "xml" ? EventKind::Declaration : EventKind::ProcessingInstruction;
}

// Appends the normalised value to out; at is raw's offset in the document, used only to place
// errors. A literal tab or line end becomes a space, while a character reference keeps its
// character: "a\r\nb&#10;c" gives a, a space, b, a line feed and c.
bool Tokenizer::normalise_attribute_value(std::string_view raw, std::size_t at, std::string& out) {
    // No replacement is longer than what it replaces, so this is enough for an out that starts
    // empty.
    out.reserve(raw.size());
    std::size_t i = 0;
    for (;;) {
        std::size_t stop = i;
        while (stop < raw.size() && !has_class(raw[stop], kValueStop)) {
            ++stop;
        }
        out.append(raw.data() + i, stop - i);
        if (stop >= raw.size()) {
            return true;
        }
        i = stop;
        const char c = raw[i];
        switch (c) {
        case '<':
            return fail_attributes(at + i, "'<' in an attribute value");
        case '\r':
            // CR LF is one line end and gives one space, not two.
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            out.push_back(' ');
            ++i;
            break;
        case '\t':
        case '\n':
            out.push_back(' ');
            ++i;
            break;
        case '&': {
            std::size_t semicolon = raw.find(';', i + 1);
            std::size_t end = i + 1;
            while (end < raw.size() && raw[end] != ';' && raw[end] != '&' && !is_space(raw[end])) {
                ++end;
            }
            // The two searches must agree: end stops early at '&' or white space, so the value "&a
            // b;" gives end 2 but semicolon 4 and is refused.
            if (semicolon == npos || end != semicolon) {
                return fail_attributes(at + i, "reference not closed by ';' in an attribute value");
            }
            std::string_view name = raw.substr(i + 1, semicolon - i - 1);
            if (name.starts_with('#')) {
                auto cp = parse_character_reference(name.substr(1));
                if (!cp) {
                    return fail_attributes(at + i, "invalid character reference &" +
                                                       std::string(name) +
                                                       "; in an attribute value");
                }
                utf8::append(out, *cp);
            } else if (auto ch = predefined_entity(name)) {
                out.push_back(*ch);
            } else {
                return fail_attributes(at + i, "unknown entity &" + std::string(name) +
                                                   "; in an attribute value");
            }
            i = semicolon + 1;
            break;
        }
        default:
            out.push_back(c);
            ++i;
            break;
        }
    }
}

namespace {

// Short lists are searched directly, without allocating; long ones (only crafted files have them)
// through a set, so that a tag with very many attributes cannot take quadratic time. The names are
// views of the document text, which outlives the call.
class AttributeNames {
public:
    // Returns false for a name already added. Up to sixteen names are compared one by one; the
    // seventeenth moves them into a set, and later ones go only there.
    bool add(std::string_view name) {
        if (count_ < kDirect) {
            for (std::size_t i = 0; i < count_; ++i) {
                if (sizes_[i] == name.size() && same_bytes(starts_[i], name.data(), name.size())) {
                    return false;
                }
            }
            starts_[count_] = name.data();
            sizes_[count_] = name.size();
            ++count_;
            return true;
        }
        // Reached with count_ at kDirect, where it stays, so all sixteen slots hold names to copy.
        // The set must start with them, or a repeat of an early name would pass.
        if (!set_) {
            set_.emplace();
            for (std::size_t i = 0; i < kDirect; ++i) {
                set_->emplace(starts_[i], sizes_[i]);
            }
        }
        return set_->insert(name).second;
    }

private:
    static constexpr std::size_t kDirect = 16;
    // Left uninitialised beyond count_: every tag with attributes makes one of these.
    const char* starts_[kDirect];
    std::size_t sizes_[kDirect];
    std::size_t count_ = 0;
    std::optional<std::unordered_set<std::string_view>> set_;
};

} // namespace

// Appends to out, which may already hold attributes; most limits how many this call adds, and the
// rest of the tag is then not checked. tag must be a start or empty tag from this tokenizer, as
// offsets come from its content. On failure the attributes read before the bad one stay in out.
bool Tokenizer::collect_attributes(const Event& tag, AttrList& out, std::size_t most) {
    const std::size_t first = out.size();
    std::string_view region = tag.content;
    AttributeNames names;
    const std::size_t base = static_cast<std::size_t>(region.data() - text_.data());
    // One '=' per attribute, unless values hold some: room for the list at once.
    constexpr std::size_t kReserveAtMost = 16;
    out.reserve(out.size() + std::min<std::size_t>(static_cast<std::size_t>(std::count(
                                                       region.begin(), region.end(), '=')),
                                                   kReserveAtMost));
    std::size_t i = 0;
    while (true) {
        std::size_t after_space = skip_spaces(region, i);
        if (after_space >= region.size() || out.size() - first >= most) {
            return true;
        }
        // No white space was skipped. At i = 0 something stands directly after the element name,
        // such as a slash followed by more text; later it is an attribute touching the value
        // before it, as in a="1"b="2".
        if (after_space == i) {
            return fail_attributes(base + i, i == 0
                                                 ? "unexpected character in a tag"
                                                 : "attributes must be separated by white space");
        }
        i = after_space;
        std::size_t name_end = scan_name(region, i);
        if (name_end == i) {
            return fail_attributes(base + i, "invalid attribute name");
        }
        // scan_name stopped at a non-ASCII byte that cannot continue the name; without this test
        // the message would say that the attribute has no value.
        if (name_end < region.size() && static_cast<unsigned char>(region[name_end]) >= 0x80) {
            return fail_attributes(base + name_end, "unexpected character in attribute name");
        }
        std::string_view name = region.substr(i, name_end - i);
        std::size_t eq = skip_spaces(region, name_end);
        if (eq >= region.size() || region[eq] != '=') {
            return fail_attributes(base + i, "attribute " + std::string(name) + " has no value");
        }
        std::size_t open_quote = skip_spaces(region, eq + 1);
        if (open_quote >= region.size() ||
            (region[open_quote] != '"' && region[open_quote] != '\'')) {
            return fail_attributes(base + i,
                                   "value of attribute " + std::string(name) + " is not quoted");
        }
        // Closed by the same kind of quote that opened it, so the other kind may stand inside the
        // value.
        std::size_t close_quote = region.find(region[open_quote], open_quote + 1);
        if (close_quote == npos) {
            return fail_attributes(base + open_quote,
                                   "value of attribute " + std::string(name) + " is not closed");
        }
        if (!names.add(name)) {
            return fail_attributes(base + i, "repeated attribute " + std::string(name));
        }
        std::string_view raw = region.substr(open_quote + 1, close_quote - open_quote - 1);
        Attr& attr = out.emplace_back();
        attr.name.assign(name);
        if (!normalise_attribute_value(raw, base + open_quote + 1, attr.value)) {
            // The entry was added before its value was read; taking it back leaves only whole
            // attributes in out.
            out.pop_back();
            return false;
        }
        i = close_quote + 1;
    }
}

} // namespace veltrane::xml
