#include "veltrane/writer.hpp"

#include "format_names.hpp"
#include "veltrane/utf8.hpp"
#include "xml_tokenizer.hpp"
#include "zlib_stream_guard.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>
#include <zlib.h>

namespace veltrane {
namespace {

using format_names::InterpretedChildren;

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-16"?>)";
constexpr std::size_t kByteOrderMarkSize = 2;

// Which characters become references. The reader turns a carriage return in text into a line
// feed and every tab, line feed or carriage return in an attribute value into a space, but keeps
// the character a reference stands for; the references below undo exactly those changes.
enum class EscapeRule { Text, Attribute };

constexpr std::string_view reference_for(char c, EscapeRule rule) {
    switch (c) {
    case '\t':
        return rule == EscapeRule::Attribute ? "&#9;" : std::string_view{};
    case '\n':
        return rule == EscapeRule::Attribute ? "&#10;" : std::string_view{};
    case '\r':
        return "&#13;";
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return {};
    }
}

// Which bytes reference_for replaces, by rule: looked up for every byte of every text written.
constexpr std::array<std::array<bool, 256>, 2> kReferenced = [] {
    std::array<std::array<bool, 256>, 2> table{};
    for (EscapeRule rule : {EscapeRule::Text, EscapeRule::Attribute}) {
        for (int c = 0; c < 256; ++c) {
            table[static_cast<int>(rule)][c] = !reference_for(static_cast<char>(c), rule).empty();
        }
    }
    return table;
}();

// A name the project gives an element or attribute that the reader would refuse.
MatrixFileError bad_name_error(std::string_view what, std::string_view name,
                               std::string_view element) {
    std::string detail = std::string(what) + " name " + quoted_form(name);
    if (!element.empty()) {
        detail += " on <" + std::string(element) + ">";
    }
    return MatrixFileError::format(detail + " is not an XML name");
}

// A kept child named like one its element reads as its own, which would not read back as kept.
MatrixFileError reserved_name_error(std::string_view name, std::string_view element) {
    return MatrixFileError::format("element name " + quoted_form(name) + " in <" +
                                   std::string(element) + "> is reserved by the format");
}

// The UTF-16 bytes of well-formed `text`, without a byte-order mark: two for each character but
// those beyond U+FFFF, the only ones to take four UTF-8 bytes, which become a surrogate pair.
std::size_t utf16_bytes(std::string_view text) {
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t size = 0;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = src[i];
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        size += length == 4 ? 4 : 2;
        i += length;
    }
    return size;
}

// Stands in for the output text where only the size of its UTF-16 bytes is wanted.
class Utf16Counter {
public:
    void append(std::string_view text) { size_ += utf16_bytes(text); }
    void push_back(char) { size_ += 2; } // only ever markup, which is ASCII
    std::size_t size() const { return size_; }

private:
    std::size_t size_ = 0;
};

// The reader refuses a tag that repeats an attribute name; the first repeated name, if any.
std::optional<std::string_view> repeated_name(const AttrList& attributes) {
    constexpr std::size_t kDirect = 16;
    if (attributes.size() <= kDirect) {
        for (std::size_t i = 1; i < attributes.size(); ++i) {
            for (std::size_t k = 0; k < i; ++k) {
                if (attributes[k].name == attributes[i].name) {
                    return attributes[i].name;
                }
            }
        }
        return std::nullopt;
    }
    std::unordered_set<std::string_view> seen;
    for (const Attr& attr : attributes) {
        if (!seen.insert(attr.name).second) {
            return attr.name;
        }
    }
    return std::nullopt;
}

// Appends to one output, the text or its counter; each method writes one piece of the document.
// When asked to, it also notes the first name the project gives an element or attribute that would
// not read back.
template <class Out> class XmlOut {
public:
    explicit XmlOut(Out& out, std::optional<MatrixFileError>* name_fault = nullptr)
        : out_(out), name_fault_(name_fault) {}

    void raw(std::string_view text) { out_.append(text); }

    void escaped(std::string_view text, EscapeRule rule) {
        const std::array<bool, 256>& referenced = kReferenced[static_cast<int>(rule)];
        std::size_t run_start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!referenced[static_cast<unsigned char>(text[i])]) {
                continue;
            }
            out_.append(text.substr(run_start, i - run_start));
            out_.append(reference_for(text[i], rule));
            run_start = i + 1;
        }
        out_.append(text.substr(run_start));
    }

    void open_tag(std::string_view name, const AttrList& attributes) {
        if (name_fault_ != nullptr && !attributes.empty() && !*name_fault_) {
            check_attribute_names(name, attributes);
        }
        out_.push_back('<');
        out_.append(name);
        for (const Attr& attr : attributes) {
            out_.push_back(' ');
            out_.append(attr.name);
            out_.append("=\"");
            escaped(attr.value, EscapeRule::Attribute);
            out_.push_back('"');
        }
    }

    void start_tag(std::string_view name, const AttrList& attributes = {}) {
        open_tag(name, attributes);
        out_.push_back('>');
    }

    void end_tag(std::string_view name) {
        out_.append("</");
        out_.append(name);
        out_.push_back('>');
    }

    // Always a start and an end tag, also for an empty text.
    void leaf(std::string_view name, std::string_view text) {
        start_tag(name);
        escaped(text, EscapeRule::Text);
        end_tag(name);
    }

    void raw_element(const RawElement& element) {
        if (name_fault_ != nullptr && !*name_fault_ && !xml::is_name(element.name)) {
            *name_fault_ = bad_name_error("element", element.name, {});
        }
        if (element.children.empty()) {
            open_tag(element.name, element.attributes);
            out_.append("/>");
            return;
        }
        start_tag(element.name, element.attributes);
        for (const RawNode& child : element.children) {
            if (const auto* text = std::get_if<std::string>(&child.value)) {
                escaped(*text, EscapeRule::Text);
            } else {
                raw_element(std::get<RawElement>(child.value));
            }
        }
        end_tag(element.name);
    }

    // A matrix's custom colours, which read back as such only under the format's own name.
    void custom_colors(const RawElement& element) {
        // A name that is no XML name at all gets raw_element's message.
        if (name_fault_ != nullptr && !*name_fault_ &&
            element.name != format_names::kCustomColorsElement && xml::is_name(element.name)) {
            *name_fault_ = MatrixFileError::format(
                "the custom colours of <" + std::string(format_names::kMatrixElement) +
                "> are named " + quoted_form(element.name) + ", not <" +
                std::string(format_names::kCustomColorsElement) + ">");
        }
        raw_element(element);
    }

    // The kept children of `parent`, which it must not read as its own.
    void kept_children(const std::vector<RawElement>& elements, const InterpretedChildren& parent) {
        for (const RawElement& element : elements) {
            if (name_fault_ != nullptr && !*name_fault_ && parent.interprets(element.name)) {
                *name_fault_ = reserved_name_error(element.name, parent.element);
            }
            raw_element(element);
        }
    }

private:
    void check_attribute_names(std::string_view element, const AttrList& attributes) {
        for (const Attr& attr : attributes) {
            if (!xml::is_name(attr.name)) {
                *name_fault_ = bad_name_error("attribute", attr.name, element);
                return;
            }
        }
        if (std::optional<std::string_view> name = repeated_name(attributes)) {
            *name_fault_ =
                MatrixFileError::format("attribute name " + quoted_form(*name) +
                                        " is repeated on <" + std::string(element) + ">");
        }
    }

    Out& out_;
    std::optional<MatrixFileError>* name_fault_;
};

std::string_view level_token(Level level) {
    switch (level) {
    case Level::Low:
        return "LOW";
    case Level::High:
        return "HIGH";
    case Level::Medium:
        break;
    }
    return "MEDIUM";
}

std::string_view flag_token(Flag flag) {
    switch (flag) {
    case Flag::Red:
        return "1";
    case Flag::Blue:
        return "2";
    case Flag::None:
        break;
    }
    return "0";
}

// Anything outside 0..4 is written as not applicable, the only other value a cell holds.
std::string_view rating_token(Cell cell) {
    static constexpr std::array<std::string_view, 5> tokens = {"I I", "I", "N", "C", "C C"};
    return cell < tokens.size() ? tokens[cell] : "NA";
}

std::vector<std::string_view> rating_tokens(const CellList& values) {
    std::vector<std::string_view> tokens;
    tokens.reserve(values.size());
    for (Cell cell : values) {
        tokens.push_back(rating_token(cell));
    }
    return tokens;
}

template <class Out> void write_evidence(XmlOut<Out>& xml, const Evidence& row) {
    using namespace format_names;
    xml.start_tag(kEvidenceElement, row.attributes);
    for (std::size_t leaf = 0; leaf < kEvidenceTexts.size(); ++leaf) {
        xml.leaf(kEvidenceLeaves[leaf], row.*kEvidenceTexts[leaf]);
    }
    xml.leaf(kEvidenceLeaves[kCredibility], level_token(row.credibility));
    xml.leaf(kEvidenceLeaves[kRelevance], level_token(row.relevance));
    xml.leaf(kEvidenceLeaves[kFlag], flag_token(row.flag));
    std::string joined;
    for (std::string_view token : rating_tokens(row.values)) {
        if (!joined.empty()) {
            joined.push_back(',');
        }
        joined.append(token);
    }
    xml.leaf(kEvidenceLeaves[kValues], joined);
    xml.kept_children(row.extra, kInEvidence);
    xml.end_tag(kEvidenceElement);
}

bool wants_extension_element(const Matrix& matrix) {
    return matrix.ratingsQuestion == RatingsQuestion::Expectedness ||
           !matrix.veltraneExtra.empty() || !matrix.veltraneAttributes.empty();
}

template <class Out> void write_matrix(XmlOut<Out>& xml, const Matrix& matrix, bool emit_marker) {
    using namespace format_names;
    xml.start_tag(kMatrixElement, matrix.attributes);
    xml.leaf(kMatrixChildren[kMatrixName], matrix.name);
    xml.leaf(kMatrixChildren[kSort], matrix.sort);
    xml.leaf(kMatrixChildren[kColorScheme], matrix.colorScheme);
    if (matrix.customColors) {
        xml.custom_colors(*matrix.customColors);
    }
    for (const Column& column : matrix.columns) {
        xml.start_tag(kColumnElement, column.attributes);
        xml.leaf(kWidthElement, column.width);
        xml.kept_children(column.extra, kInColumn);
        xml.end_tag(kColumnElement);
    }
    for (const Hypothesis& hypothesis : matrix.hypotheses) {
        xml.start_tag(kHypothesisElement, hypothesis.attributes);
        xml.leaf(kHypothesisNameElement, hypothesis.name);
        xml.kept_children(hypothesis.extra, kInHypothesis);
        xml.end_tag(kHypothesisElement);
    }
    for (const Evidence& row : matrix.evidence) {
        write_evidence(xml, row);
    }
    if (emit_marker && wants_extension_element(matrix)) {
        xml.start_tag(kExtensionElement, matrix.veltraneAttributes);
        if (matrix.ratingsQuestion == RatingsQuestion::Expectedness) {
            xml.leaf(kRatingsQuestionElement, "expectedness");
        }
        xml.kept_children(matrix.veltraneExtra, kInExtension);
        xml.end_tag(kExtensionElement);
    }
    xml.kept_children(matrix.extra, kInMatrix);
    xml.end_tag(kMatrixElement);
}

void put_le32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::string zlib_message(int code, const z_stream& stream) {
    if (stream.msg != nullptr) {
        return stream.msg;
    }
    return zError(code);
}

// A close guess of the written size, so that the output grows once rather than by doubling.
// Markup costs about twice an element's name plus a few characters; escaping is not counted.
std::size_t attributes_size(const AttrList& attributes) {
    std::size_t size = 0;
    for (const Attr& attr : attributes) {
        size += attr.name.size() + attr.value.size() + 4;
    }
    return size;
}

std::size_t raw_size(const RawElement& element) {
    std::size_t size = 2 * element.name.size() + 5 + attributes_size(element.attributes);
    for (const RawNode& child : element.children) {
        const auto* text = std::get_if<std::string>(&child.value);
        size += text != nullptr ? text->size() : raw_size(std::get<RawElement>(child.value));
    }
    return size;
}

std::size_t raw_list_size(const std::vector<RawElement>& elements) {
    std::size_t size = 0;
    for (const RawElement& element : elements) {
        size += raw_size(element);
    }
    return size;
}

std::size_t estimated_size(const Project& project) {
    constexpr std::size_t kEvidenceMarkup = 260; // the twelve leaves' tags and the row's own
    std::size_t size = 200 + attributes_size(project.attributes) + project.classification.size() +
                       project.title.size() + project.lastIndex.size() +
                       raw_list_size(project.extra);
    for (const Matrix& matrix : project.matrices) {
        size += 200 + attributes_size(matrix.attributes) + matrix.name.size() + matrix.sort.size() +
                matrix.colorScheme.size() + attributes_size(matrix.veltraneAttributes) +
                raw_list_size(matrix.veltraneExtra) + raw_list_size(matrix.extra) +
                (matrix.customColors ? raw_size(*matrix.customColors) : 0);
        for (const Column& column : matrix.columns) {
            size += 40 + attributes_size(column.attributes) + column.width.size() +
                    raw_list_size(column.extra);
        }
        for (const Hypothesis& hypothesis : matrix.hypotheses) {
            size += 40 + attributes_size(hypothesis.attributes) + hypothesis.name.size() +
                    raw_list_size(hypothesis.extra);
        }
        for (const Evidence& row : matrix.evidence) {
            size += kEvidenceMarkup + attributes_size(row.attributes) + row.number.size() +
                    row.code.size() + row.name.size() + row.date.size() + row.time.size() +
                    row.link.size() + row.notes.size() + row.type.size() + 4 * row.values.size() +
                    raw_list_size(row.extra);
        }
    }
    return size;
}

template <class Out>
void write_document(Out& out, const Project& project, bool emit_marker,
                    std::optional<MatrixFileError>* name_fault) {
    using namespace format_names;
    XmlOut<Out> xml(out, name_fault);
    xml.raw(kDeclaration);
    xml.start_tag(kRoot, project.attributes);
    xml.leaf(kRootChildren[kClassification], project.classification);
    xml.leaf(kRootChildren[kProjectTitle], project.title);
    xml.leaf(kRootChildren[kLastIndex], project.lastIndex);
    for (const Matrix& matrix : project.matrices) {
        write_matrix(xml, matrix, emit_marker);
    }
    xml.kept_children(project.extra, kInRoot);
    xml.end_tag(kRoot);
}

std::string write_text(const Project& project, bool emit_marker,
                       std::optional<MatrixFileError>* name_fault) {
    std::string out;
    const std::size_t estimate = estimated_size(project);
    out.reserve(estimate + estimate / 16);
    write_document(out, project, emit_marker, name_fault);
    return out;
}

} // namespace

std::string write_project_xml(const Project& project, bool emit_marker) {
    return write_text(project, emit_marker, nullptr);
}

MatrixFileResult<std::string> write_checked_project_xml(const Project& project, bool emit_marker) {
    std::optional<MatrixFileError> fault;
    std::string xml = write_text(project, emit_marker, &fault);
    if (fault) {
        return unexpected(std::move(*fault));
    }
    return xml;
}

MatrixFileResult<std::string> encode_utf16be(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // Sized for the worst case, two bytes per UTF-8 byte, and cut to what was written.
    std::string out(kByteOrderMarkSize + text.size() * 2, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    *p++ = 0xFE;
    *p++ = 0xFF;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t i = 0;
    while (i < length) {
        // Markup and most text are ASCII: eight bytes at a time while they are.
        std::uint64_t word;
        while (length - i >= 8 && (std::memcpy(&word, s + i, 8), (word & kHighBits) == 0)) {
            for (int k = 0; k < 8; ++k) {
                p[2 * k] = 0;
                p[2 * k + 1] = s[i + k];
            }
            p += 16;
            i += 8;
        }
        if (i == length) {
            break;
        }
        if (s[i] < 0x80) {
            p[0] = 0;
            p[1] = s[i];
            p += 2;
            ++i;
            continue;
        }
        std::size_t sequence;
        auto cp = static_cast<std::uint32_t>(
            utf8::decode_checked(text, static_cast<std::size_t>(i), sequence));
        if (sequence == 0) {
            return unexpected(MatrixFileError::encoding(
                "writer produced non-UTF-8: invalid byte sequence at byte position " +
                std::to_string(i)));
        }
        i += static_cast<std::int64_t>(sequence);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            const std::uint32_t high = 0xD800 | (cp >> 10);
            const std::uint32_t low = 0xDC00 | (cp & 0x3FF);
            p[0] = static_cast<unsigned char>(high >> 8);
            p[1] = static_cast<unsigned char>(high & 0xFF);
            p[2] = static_cast<unsigned char>(low >> 8);
            p[3] = static_cast<unsigned char>(low & 0xFF);
            p += 4;
        } else {
            p[0] = static_cast<unsigned char>(cp >> 8);
            p[1] = static_cast<unsigned char>(cp & 0xFF);
            p += 2;
        }
    }
    out.resize(static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

std::size_t written_file_size(const Project& project, bool emit_marker) {
    Utf16Counter counter;
    write_document(counter, project, emit_marker, nullptr);
    return kByteOrderMarkSize + counter.size();
}

MatrixFileResult<std::string> gzip_bytes(std::string_view bytes) {
    // The header is written by hand so that its bytes are fixed; zlib makes the raw deflate body.
    static constexpr unsigned char kHeader[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00,
                                                  0x00, 0x00, 0x00, 0x00, 0xFF};
    z_stream stream{};
    int code = deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) {
        return unexpected(MatrixFileError::io(zlib_message(code, stream)));
    }
    const ZStreamGuard<deflateEnd> guard(stream);
    // Each round of deflate writes into a chunk of its own, appended to the member: only what
    // deflate writes is ever touched. Matrix files compress well, so the member rarely outgrows
    // the room reserved first.
    std::string out(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
    out.reserve(sizeof kHeader + bytes.size() / 8 + 8);
    constexpr std::size_t kChunk = std::size_t{1} << 18;
    const std::unique_ptr<Bytef[]> chunk(new Bytef[kChunk]);

    // deflate counts in uInt; feed very large inputs in slices.
    constexpr std::size_t kSlice = 1u << 30;
    const auto* src = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t remaining = bytes.size();
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    do {
        std::size_t slice = remaining < kSlice ? remaining : kSlice;
        crc = static_cast<std::uint32_t>(crc32(crc, src, static_cast<uInt>(slice)));
        stream.next_in = const_cast<Bytef*>(src);
        stream.avail_in = static_cast<uInt>(slice);
        src += slice;
        remaining -= slice;
        int flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = chunk.get();
            stream.avail_out = static_cast<uInt>(kChunk);
            code = deflate(&stream, flush);
            if (code == Z_STREAM_ERROR) {
                return unexpected(MatrixFileError::io(zlib_message(code, stream)));
            }
            out.append(reinterpret_cast<const char*>(chunk.get()), kChunk - stream.avail_out);
        } while (stream.avail_in != 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    } while (remaining != 0);
    put_le32(out, crc);
    put_le32(out, static_cast<std::uint32_t>(bytes.size() & 0xFFFFFFFFu));
    return out;
}

} // namespace veltrane
