#include "veltrane/reader.hpp"

#include "format_names.hpp"
#include "row_text_pool.hpp"
#include "veltrane/utf8.hpp"
#include "xml_tokenizer.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

using namespace format_names;
using xml::Event;
using xml::EventKind;

// Fast path for the indentation between elements; anything else goes through the Unicode trim.
bool is_blank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return trim_white_space(text).empty();
        }
    }
    return true;
}

bool has_attribute_text(std::string_view tag_content) {
    for (char c : tag_content) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return true;
        }
    }
    return false;
}

std::string tag(std::string_view name) {
    return "<" + std::string(name) + ">";
}

std::string more_than_one(std::string_view parent, std::string_view child) {
    return tag(parent) + " has more than one " + tag(child) + " child";
}

enum class ChildKind { Start, SelfClosing, End };

inline int index_if_same(std::string_view name, int index) {
    return name == kEvidenceLeaves[static_cast<std::size_t>(index)] ? index : -1;
}

// Told apart by length and letters, since every child of every row is looked up. The name comes
// in its two parts: the tokenizer has just stored them one by one, and reading them back as one
// piece would have to wait until the stores have left for the cache.
int evidence_leaf_index(const char* data, std::size_t size) {
    const std::string_view name(data, size);
    auto is = [name](int index) { return index_if_same(name, index); };
    switch (name.size()) {
    case 4:
        switch (name[0]) {
        case 'C':
            return is(kCode);
        case 'N':
            return is(kName);
        case 'D':
            return is(kDate);
        case 'T':
            return name[1] == 'I' ? is(kTime) : is(kType);
        case 'L':
            return is(kLink);
        case 'F':
            return is(kFlag);
        default:
            return -1;
        }
    case 5:
        return is(kNotes);
    case 6:
        return name[0] == 'N' ? is(kNumber) : is(kValues);
    case 9:
        return is(kRelevance);
    case 11:
        return is(kCredibility);
    default:
        return -1;
    }
}

// The six rating tokens, "I I", "I", "N", "C", "C C" and "NA", matched exactly; rows hold many,
// so they are told apart by length and letters rather than by comparing with each in turn.
std::optional<Cell> rating_token(std::string_view piece) {
    switch (piece.size()) {
    case 1:
        switch (piece[0]) {
        case 'I':
            return static_cast<Cell>(Rating::Unexpected);
        case 'N':
            return static_cast<Cell>(Rating::NoBearing);
        case 'C':
            return static_cast<Cell>(Rating::Expected);
        default:
            return std::nullopt;
        }
    case 2:
        if (piece == "NA") {
            return kNotApplicable;
        }
        return std::nullopt;
    case 3:
        if (piece == "I I") {
            return static_cast<Cell>(Rating::VeryUnexpected);
        }
        if (piece == "C C") {
            return static_cast<Cell>(Rating::VeryExpected);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The usual piece: spaces, a token and its comma, such as " C C," (the writer's own form and that
// of the classic files). Gives the piece's end just after the comma and the cell, or nothing for
// any other piece. Told apart with few branches, since the tokens of a row follow no pattern.
// Needs four bytes from `p` on.
inline const char* usual_rating_piece(const char* p, const char* end, Cell& cell) {
    while (end - p >= 4 && *p == ' ') {
        ++p;
    }
    if (end - p < 4) {
        return nullptr;
    }
    const char c0 = p[0];
    // Letters' cells alone, and whether the token is a pair ("I I", "C C") or "NA".
    const bool unexpected = c0 == 'I';
    const bool expected = c0 == 'C';
    const bool no_bearing = c0 == 'N';
    const bool pair = (unexpected | expected) & (p[1] == ' ') & (p[2] == c0);
    const bool not_applicable = no_bearing & (p[1] == 'A');
    const std::size_t length =
        1 + static_cast<std::size_t>(not_applicable) + 2 * static_cast<std::size_t>(pair);
    // One test for both conditions: testing the letter apart would branch on it.
    const unsigned known = static_cast<unsigned>(unexpected) | static_cast<unsigned>(expected) |
                           static_cast<unsigned>(no_bearing);
    if ((known & static_cast<unsigned>(p[length] == ',')) == 0) {
        return nullptr;
    }
    // By letter (I, C, N) and form (alone, doubled, followed by A), looked up rather than chosen
    // by branches, which the random order of the tokens would keep mispredicting.
    constexpr Cell kUnused = kNotApplicable;
    constexpr Cell kCells[3][3] = {
        {static_cast<Cell>(Rating::Unexpected), static_cast<Cell>(Rating::VeryUnexpected), kUnused},
        {static_cast<Cell>(Rating::Expected), static_cast<Cell>(Rating::VeryExpected), kUnused},
        {static_cast<Cell>(Rating::NoBearing), kUnused, kNotApplicable}};
    const unsigned letter = static_cast<unsigned>(expected) + 2 * static_cast<unsigned>(no_bearing);
    const unsigned form = static_cast<unsigned>(pair) + 2 * static_cast<unsigned>(not_applicable);
    cell = kCells[letter][form];
    return p + length + 1;
}

// The pieces of a VALUES text, one per cell it gives.
std::size_t rating_piece_count(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
}

// Ratings of one VALUES text, one per comma-separated piece, appended to `cells`, where the caller
// has made room for them. At the first piece that is no token it stops with that piece, trimmed,
// in `bad`.
bool parse_rating_tokens(std::string_view text, CellList& cells, std::string_view& bad) {
    const char* piece = text.data();
    const char* const end = piece + text.size();
    for (;;) {
        Cell cell;
        if (const char* next = usual_rating_piece(piece, end, cell)) {
            cells.push_back(cell);
            piece = next;
            continue;
        }
        const char* comma = piece;
        while (comma != end && *comma != ',') {
            ++comma;
        }
        const std::string_view trimmed =
            trim_white_space(std::string_view(piece, static_cast<std::size_t>(comma - piece)));
        const std::optional<Cell> token = rating_token(trimmed);
        if (!token) {
            bad = trimmed;
            return false;
        }
        cells.push_back(*token);
        if (comma == end) {
            return true;
        }
        piece = comma + 1;
    }
}

// Appends the content of a text or CDATA event, line ends normalised.
void append_content(std::string& out, const Event& event) {
    if (event.has_cr) {
        xml::append_normalising_line_ends(out, event.content);
    } else {
        out.append(event.content);
    }
}

// What a row's VALUES gave, judged only once its matrix has ended.
struct PendingValues {
    bool given = false;
    // The first piece that is no rating token, trimmed.
    std::optional<std::string> bad_token;
};

class DocumentReader {
public:
    DocumentReader(std::string_view text, const ProjectLimits& limits)
        : tokenizer_(text), counter_(limits) {}

    MatrixFileResult<Project> parse_project();
    const std::optional<LimitPassed>& passed() const { return counter_.passed(); }

private:
    bool fail(MatrixFileError error) {
        error_ = std::move(error);
        return false;
    }
    bool fail_format(std::string detail) {
        return fail(MatrixFileError::format(std::move(detail)));
    }
    bool fail_xml() { return fail(MatrixFileError::xml(tokenizer_.error())); }
    // `counted` is false when the item just counted passed a limit.
    bool counted(bool within) {
        return within || fail_format("the project holds " + counter_.passed()->text());
    }

    bool read_child(std::string_view parent, ChildKind& kind);
    // Reads the children of `parent` up to its end tag, each by `read_one(child, self_closing)`.
    // The child's tag is the current event: its reader takes what it needs of it before it reads
    // on, and gives false, the error set, to stop.
    template <class ReadOne> bool read_children(std::string_view parent, ReadOne&& read_one) {
        for (;;) {
            ChildKind kind;
            if (!read_child(parent, kind)) {
                return false;
            }
            if (kind == ChildKind::End) {
                return true;
            }
            if (!read_one(std::as_const(event_), kind == ChildKind::SelfClosing)) {
                return false;
            }
        }
    }
    // The leaf's text views the document when it is one run of text with nothing to rewrite,
    // else leaf_scratch_; either way it stays valid only until the next read.
    bool read_leaf_text(const Event& start, bool self_closing, std::string_view& text);
    // A leaf that stands at most once in `parent`: its text into `field`, which `seen` tells was
    // already read.
    bool read_single_leaf(const Event& start, bool self_closing, std::string_view parent,
                          bool& seen, std::string& field);
    bool collect_attributes(const Event& start, AttrList& attributes);
    bool resolve_reference(std::string_view name, std::string& out);
    // Adds the current event, which is no tag and not the end of the input, to the text `out`:
    // character data as it reads, a reference as what it stands for; comments, processing
    // instructions and declarations add nothing. False, the error set, for a reference that
    // cannot be resolved or a tokenizer error.
    bool take_content(std::string& out);
    bool read_raw_element(const Event& start, bool self_closing, RawElement& element);
    bool read_root_content(Project& project);
    bool read_matrix(const Event& start, bool self_closing, Matrix& matrix);
    // An element holding attributes, at most one text child (the one name it interprets) and any
    // other children kept as they are.
    bool read_text_and_extras(const Event& start, bool self_closing,
                              const InterpretedChildren& element, AttrList& attributes,
                              std::string& leaf_text, std::vector<RawElement>& extra);
    bool read_column(const Event& start, bool self_closing, Column& column);
    bool read_hypothesis(const Event& start, bool self_closing, Hypothesis& hypothesis);
    bool read_veltrane(const Event& start, bool self_closing, Matrix& matrix);
    bool read_evidence(const Event& start, bool self_closing, Evidence& row, PendingValues& values);

    xml::Tokenizer tokenizer_;
    ProjectCounter counter_;
    // Where the rows' longer texts go.
    RowTextPool row_texts_;
    // The cells that the VALUES of the current matrix's rows have given so far.
    std::size_t given_cells_ = 0;
    Event event_;
    MatrixFileError error_;
    std::string leaf_scratch_;
    // What read_raw_element works with, kept between reads so that a kept element allocates only
    // what it keeps.
    std::vector<RawNode> raw_children_;
    std::vector<std::size_t> raw_open_;
    std::string raw_run_;
};

bool DocumentReader::collect_attributes(const Event& start, AttrList& attributes) {
    const std::size_t before = attributes.size();
    // One attribute beyond the room left is enough to refuse the tag.
    const std::size_t room = counter_.kept_room();
    if (!tokenizer_.collect_attributes(start, attributes,
                                       room == ProjectLimits::kNone ? room : room + 1)) {
        return fail_xml();
    }
    return counted(counter_.add_kept(attributes.size() - before));
}

bool DocumentReader::take_content(std::string& out) {
    switch (event_.kind) {
    case EventKind::Text:
    case EventKind::CData:
        append_content(out, event_);
        return true;
    case EventKind::Reference:
        return resolve_reference(event_.name, out);
    case EventKind::Error:
        return fail_xml();
    default:
        return true;
    }
}

bool DocumentReader::resolve_reference(std::string_view name, std::string& out) {
    if (name.starts_with('#')) {
        auto cp = xml::parse_character_reference(name.substr(1));
        if (!cp) {
            return fail_format("unresolvable character reference &" + std::string(name) + ";");
        }
        utf8::append(out, *cp);
        return true;
    }
    if (auto ch = xml::predefined_entity(name)) {
        out.push_back(*ch);
        return true;
    }
    return fail_format("unknown entity &" + std::string(name) + ";");
}

bool DocumentReader::read_child(std::string_view parent, ChildKind& kind) {
    for (;;) {
        switch (tokenizer_.next_after_blank(event_)) {
        case EventKind::StartTag:
            kind = ChildKind::Start;
            return true;
        case EventKind::EmptyTag:
            kind = ChildKind::SelfClosing;
            return true;
        case EventKind::EndTag:
            kind = ChildKind::End;
            return true;
        case EventKind::Text:
            if (!is_blank(event_.content)) {
                return fail_format("unexpected text directly inside " + tag(parent));
            }
            break;
        case EventKind::CData:
        case EventKind::Reference:
            return fail_format("unexpected character data directly inside " + tag(parent));
        case EventKind::Comment:
        case EventKind::ProcessingInstruction:
        case EventKind::Declaration:
        case EventKind::Doctype:
            break;
        case EventKind::EndOfInput:
            return fail_format("unexpected end of file in " + tag(parent));
        case EventKind::Error:
            return fail_xml();
        }
    }
}

bool DocumentReader::read_leaf_text(const Event& start, bool self_closing, std::string_view& text) {
    const std::string_view leaf = start.name;
    if (has_attribute_text(start.content)) {
        return fail_format("attributes on leaf element " + tag(leaf) +
                           " are not part of the format");
    }
    text = {};
    if (self_closing || tokenizer_.read_simple_content(text, leaf_scratch_)) {
        return true;
    }
    EventKind kind = tokenizer_.next(event_);
    leaf_scratch_.clear();
    // The usual leaf: one run of text with nothing to rewrite, then the end tag.
    if ((kind == EventKind::Text || kind == EventKind::CData) && !event_.has_cr) {
        const std::string_view run = event_.content;
        kind = tokenizer_.next(event_);
        if (kind == EventKind::EndTag) {
            text = run;
            return true;
        }
        leaf_scratch_.assign(run);
    }
    for (;; kind = tokenizer_.next(event_)) {
        switch (kind) {
        case EventKind::StartTag:
        case EventKind::EmptyTag:
            return fail_format("element " + tag(event_.name) + " inside leaf element " + tag(leaf));
        case EventKind::EndTag:
            text = leaf_scratch_;
            return true;
        case EventKind::EndOfInput:
            return fail_format("unexpected end of file in " + tag(leaf));
        default:
            if (!take_content(leaf_scratch_)) {
                return false;
            }
            break;
        }
    }
}

bool DocumentReader::read_single_leaf(const Event& start, bool self_closing,
                                      std::string_view parent, bool& seen, std::string& field) {
    const std::string_view name = start.name;
    std::string_view text;
    if (!read_leaf_text(start, self_closing, text)) {
        return false;
    }
    if (seen) {
        return fail_format(more_than_one(parent, name));
    }
    seen = true;
    field = text;
    return true;
}

// Kept elements nest to any depth, so they are read with an explicit stack of the open ones
// rather than by recursion. The children of all open elements wait in one list, each element's
// after its own node, and move into their element at its end tag: every list is allocated once,
// at its final size.
bool DocumentReader::read_raw_element(const Event& start, bool self_closing, RawElement& element) {
    element.name.assign(start.name);
    if (!counted(counter_.add_kept(1)) || !collect_attributes(start, element.attributes)) {
        return false;
    }
    if (self_closing) {
        return true;
    }
    std::vector<RawNode>& children = raw_children_;
    // The open elements below `element`, by the index of their node in `children`.
    std::vector<std::size_t>& open = raw_open_;
    std::string& run = raw_run_;
    children.clear();
    open.clear();
    run.clear();
    auto flush = [&] {
        if (run.empty()) {
            return true;
        }
        children.emplace_back().value.emplace<std::string>(run);
        run.clear();
        return counted(counter_.add_kept(1));
    };
    auto open_element = [&](std::size_t index) -> RawElement& {
        return std::get<RawElement>(children[index].value);
    };
    // Moves the children from `first` on into `parent`.
    auto adopt = [&](RawElement& parent, std::size_t first) {
        const auto from = children.begin() + static_cast<std::ptrdiff_t>(first);
        parent.children.assign(std::make_move_iterator(from),
                               std::make_move_iterator(children.end()));
        children.erase(from, children.end());
    };
    for (;;) {
        switch (tokenizer_.next(event_)) {
        case EventKind::StartTag:
        case EventKind::EmptyTag: {
            const bool start_tag = event_.kind == EventKind::StartTag;
            if (start_tag && tokenizer_.depth() > kMaxElementDepth) {
                return fail_format("element " + tag(event_.name) + " is nested more than " +
                                   std::to_string(kMaxElementDepth) + " levels deep");
            }
            if (!flush() || !counted(counter_.add_kept(1))) {
                return false;
            }
            const std::size_t index = children.size();
            RawElement& child = std::get<RawElement>(children.emplace_back().value);
            child.name.assign(event_.name);
            if (!collect_attributes(event_, child.attributes)) {
                return false;
            }
            if (start_tag) {
                open.push_back(index);
            }
            break;
        }
        case EventKind::EndTag:
            if (!flush()) {
                return false;
            }
            if (open.empty()) {
                adopt(element, 0);
                return true;
            }
            adopt(open_element(open.back()), open.back() + 1);
            open.pop_back();
            break;
        case EventKind::EndOfInput:
            return fail_format("unexpected end of file in " +
                               tag(open.empty() ? element.name : open_element(open.back()).name));
        default:
            if (!take_content(run)) {
                return false;
            }
            break;
        }
    }
}

bool DocumentReader::read_text_and_extras(const Event& start, bool self_closing,
                                          const InterpretedChildren& element, AttrList& attributes,
                                          std::string& leaf_text, std::vector<RawElement>& extra) {
    const std::string_view leaf = element.names[0];
    if (!collect_attributes(start, attributes)) {
        return false;
    }
    if (self_closing) {
        return true;
    }
    bool has_leaf = false;
    return read_children(element.element, [&](const Event& child, bool child_closed) {
        if (child.name == leaf) {
            if (!read_single_leaf(child, child_closed, element.element, has_leaf, leaf_text)) {
                return false;
            }
        } else {
            if (!read_raw_element(child, child_closed, extra.emplace_back())) {
                return false;
            }
        }
        return true;
    });
}

bool DocumentReader::read_column(const Event& start, bool self_closing, Column& column) {
    return read_text_and_extras(start, self_closing, kInColumn, column.attributes, column.width,
                                column.extra);
}

bool DocumentReader::read_hypothesis(const Event& start, bool self_closing,
                                     Hypothesis& hypothesis) {
    return read_text_and_extras(start, self_closing, kInHypothesis, hypothesis.attributes,
                                hypothesis.name, hypothesis.extra);
}

bool DocumentReader::read_veltrane(const Event& start, bool self_closing, Matrix& matrix) {
    if (!collect_attributes(start, matrix.veltraneAttributes)) {
        return false;
    }
    if (self_closing) {
        return true;
    }
    bool has_question = false;
    std::string question;
    auto read_one = [&](const Event& child, bool child_closed) {
        if (child.name == kRatingsQuestionElement) {
            return read_single_leaf(child, child_closed, kExtensionElement, has_question, question);
        }
        return read_raw_element(child, child_closed, matrix.veltraneExtra.emplace_back());
    };
    if (!read_children(kExtensionElement, read_one)) {
        return false;
    }
    // No RATINGS-QUESTION reads as an empty one.
    std::string_view trimmed = trim_white_space(question);
    if (trimmed == "expectedness") {
        matrix.ratingsQuestion = RatingsQuestion::Expectedness;
    } else if (!trimmed.empty()) {
        return fail_format(tag(kRatingsQuestionElement) + " has unknown value " +
                           quoted_form(trimmed));
    }
    return true;
}

bool DocumentReader::read_evidence(const Event& start, bool self_closing, Evidence& row,
                                   PendingValues& values) {
    if (!collect_attributes(start, row.attributes)) {
        return false;
    }
    if (self_closing) {
        return true;
    }
    unsigned seen = 0;
    // Grades and the flag are interpreted at the end tag, in the order they stood.
    std::array<int, 3> graded_order{};
    std::array<std::string, 3> graded_text;
    std::size_t graded_count = 0;
    std::string_view leaf_text;
    auto read_one = [&](const Event& child, bool child_closed) {
        const int leaf = evidence_leaf_index(child.name.data(), child.name.size());
        if (leaf < 0) {
            if (!read_raw_element(child, child_closed, row.extra.emplace_back())) {
                return false;
            }
            return true;
        }
        if ((seen & (1u << leaf)) != 0) {
            return fail_format(more_than_one(kEvidenceElement, child.name));
        }
        seen |= 1u << leaf;
        if (!read_leaf_text(child, child_closed, leaf_text)) {
            return false;
        }
        if (leaf < static_cast<int>(kEvidenceTexts.size())) {
            row.*kEvidenceTexts[leaf] = row_texts_.make(leaf_text);
        } else if (leaf == kValues) {
            // Read now, judged against the number of hypotheses when the matrix ends.
            values.given = true;
            if (!trim_white_space(leaf_text).empty()) {
                // Counted before any cell is made, since the hypotheses may come last.
                const std::size_t pieces = rating_piece_count(leaf_text);
                given_cells_ += pieces;
                if (!counted(counter_.add_given_cells(given_cells_))) {
                    return false;
                }
                row.values.reserve(pieces);
                std::string_view bad;
                if (!parse_rating_tokens(leaf_text, row.values, bad)) {
                    values.bad_token = std::string(bad);
                }
            }
        } else {
            graded_order[graded_count] = leaf;
            graded_text[graded_count] = leaf_text;
            ++graded_count;
        }
        return true;
    };
    if (!read_children(kEvidenceElement, read_one)) {
        return false;
    }
    for (std::size_t i = 0; i < graded_count; ++i) {
        const int leaf = graded_order[i];
        const std::string& text = graded_text[i];
        if (leaf == kFlag) {
            auto flag = parse_flag(text);
            if (!flag) {
                return fail_format(tag(kEvidenceElement) + ": " + tag(kEvidenceLeaves[kFlag]) +
                                   " has unknown value " + quoted_form(text));
            }
            row.flag = *flag;
            continue;
        }
        Level& target = leaf == kCredibility ? row.credibility : row.relevance;
        std::string_view trimmed = trim_white_space(text);
        if (trimmed.empty()) {
            target = Level::Medium;
            continue;
        }
        auto level = parse_level(trimmed);
        if (!level) {
            return fail_format(tag(kEvidenceElement) + ": " + tag(kEvidenceLeaves[leaf]) +
                               " has unknown value " + quoted_form(trimmed));
        }
        target = *level;
    }
    return true;
}

bool DocumentReader::read_matrix(const Event& start, bool self_closing, Matrix& matrix) {
    if (!collect_attributes(start, matrix.attributes)) {
        return false;
    }
    if (self_closing) {
        return true;
    }
    // NAME, SORT and COLOR-SCHEME, in the order of kMatrixChildren.
    std::array<bool, 3> has_text{};
    const std::array<std::string*, 3> texts = {&matrix.name, &matrix.sort, &matrix.colorScheme};
    bool has_custom_colors = false;
    bool has_veltrane = false;
    given_cells_ = 0;
    // Which rows had VALUES, and the first row whose VALUES holds a bad token, with that token.
    std::vector<bool> values_given;
    std::size_t bad_token_row = 0;
    std::optional<std::string> bad_token;
    auto read_one = [&](const Event& child, bool child_closed) {
        const std::string_view name = child.name;
        const int which = index_of(kMatrixChildren, name);
        if (which == kEvidence) {
            PendingValues values;
            if (!counted(counter_.add_row(matrix.evidence.size() + 1)) ||
                !read_evidence(child, child_closed, matrix.evidence.emplace_back(), values)) {
                return false;
            }
            values_given.push_back(values.given);
            if (values.bad_token && !bad_token) {
                bad_token_row = matrix.evidence.size() - 1;
                bad_token = std::move(values.bad_token);
            }
        } else if (which == kHypothesis) {
            if (!counted(counter_.add_hypothesis(matrix.hypotheses.size() + 1)) ||
                !read_hypothesis(child, child_closed, matrix.hypotheses.emplace_back())) {
                return false;
            }
        } else if (which == kColumn) {
            if (!counted(counter_.add_column(matrix.columns.size() + 1)) ||
                !read_column(child, child_closed, matrix.columns.emplace_back())) {
                return false;
            }
        } else if (which >= kMatrixName && which <= kColorScheme) {
            const auto leaf = static_cast<std::size_t>(which - kMatrixName);
            if (!read_single_leaf(child, child_closed, kMatrixElement, has_text[leaf],
                                  *texts[leaf])) {
                return false;
            }
        } else if (which == kCustomColors) {
            if (has_custom_colors) {
                return fail_format(more_than_one(kMatrixElement, kCustomColorsElement));
            }
            has_custom_colors = true;
            if (!read_raw_element(child, child_closed, matrix.customColors.emplace())) {
                return false;
            }
        } else if (which == kExtension) {
            if (has_veltrane) {
                return fail_format(more_than_one(kMatrixElement, kExtensionElement));
            }
            has_veltrane = true;
            if (!read_veltrane(child, child_closed, matrix)) {
                return false;
            }
        } else {
            if (!read_raw_element(child, child_closed, matrix.extra.emplace_back())) {
                return false;
            }
        }
        return true;
    };
    if (!read_children(kMatrixElement, read_one)) {
        return false;
    }

    // Rows are checked against the number of hypotheses only now, wherever those stood.
    const std::size_t hypothesis_count = matrix.hypotheses.size();
    if (!counted(counter_.add_cells(matrix.evidence.size(), hypothesis_count))) {
        return false;
    }
    for (std::size_t i = 0; i < matrix.evidence.size(); ++i) {
        Evidence& row = matrix.evidence[i];
        if (bad_token && i == bad_token_row) {
            return fail(MatrixFileError::unknown_rating_token(matrix.name, row.name.str(),
                                                              std::move(*bad_token)));
        }
        if (!values_given[i]) {
            row.values.assign(hypothesis_count, kNotApplicable);
            continue;
        }
        if (row.values.size() != hypothesis_count) {
            return fail(MatrixFileError::value_count(matrix.name, row.name.str(), hypothesis_count,
                                                     row.values.size()));
        }
    }
    return true;
}

bool DocumentReader::read_root_content(Project& project) {
    // CLASSIFICATION, PROJECT-TITLE and LAST-INDEX, in the order of kRootChildren.
    std::array<bool, 3> has_text{};
    const std::array<std::string*, 3> texts = {&project.classification, &project.title,
                                               &project.lastIndex};
    return read_children(kRoot, [&](const Event& child, bool child_closed) {
        const std::string_view name = child.name;
        const int which = index_of(kRootChildren, name);
        if (which == kMatrix) {
            if (!counted(counter_.add_matrix()) ||
                !read_matrix(child, child_closed, project.matrices.emplace_back())) {
                return false;
            }
        } else if (which >= 0) {
            const auto leaf = static_cast<std::size_t>(which);
            if (!read_single_leaf(child, child_closed, kRoot, has_text[leaf], *texts[leaf])) {
                return false;
            }
        } else {
            if (!read_raw_element(child, child_closed, project.extra.emplace_back())) {
                return false;
            }
        }
        return true;
    });
}

MatrixFileResult<Project> DocumentReader::parse_project() {
    for (;;) {
        switch (tokenizer_.next(event_)) {
        case EventKind::StartTag:
        case EventKind::EmptyTag: {
            if (event_.name != kRoot) {
                return unexpected(MatrixFileError::format("root element is " +
                                                          quoted_form(event_.name) + ", expected " +
                                                          quoted_form(kRoot)));
            }
            const Event root = event_;
            if (root.kind == EventKind::EmptyTag) {
                Project project = default_project();
                if (!collect_attributes(root, project.attributes)) {
                    return unexpected(std::move(error_));
                }
                return project;
            }
            // A root with a start and an end tag has an empty lastIndex unless one is given.
            Project project;
            if (!collect_attributes(root, project.attributes) || !read_root_content(project)) {
                return unexpected(std::move(error_));
            }
            return project;
        }
        case EventKind::Text:
            if (!is_blank(event_.content)) {
                return unexpected(
                    MatrixFileError::format("non-whitespace text outside the root element"));
            }
            break;
        case EventKind::EndTag:
        case EventKind::CData:
        case EventKind::Reference:
        case EventKind::Comment:
        case EventKind::ProcessingInstruction:
        case EventKind::Declaration:
        case EventKind::Doctype:
            break;
        case EventKind::EndOfInput:
            return unexpected(MatrixFileError::format("document contains no root element"));
        case EventKind::Error:
            return unexpected(MatrixFileError::xml(tokenizer_.error()));
        }
    }
}

} // namespace

MatrixFileResult<Project> parse_project(std::string_view text) {
    return DocumentReader(text, ProjectLimits{}).parse_project();
}

MatrixFileResult<Project> parse_project(std::string_view text, const ProjectLimits& limits,
                                        std::optional<LimitPassed>& passed) {
    DocumentReader reader(text, limits);
    auto project = reader.parse_project();
    passed = reader.passed();
    return project;
}

} // namespace veltrane
