#include "commands/json_form.hpp"

#include "commands/command_arguments.hpp"
#include "veltrane/reader.hpp"

#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

namespace veltrane {
namespace {

using Json = nlohmann::json;

// ---- The fields of each record ---------------------------------------------------------------

constexpr std::array<std::string_view, 5> kRatingTexts = {"veryUnexpected", "unexpected",
                                                          "noBearing", "expected", "veryExpected"};
constexpr std::array<std::string_view, 3> kLevelTexts = {"low", "medium", "high"};
constexpr std::array<std::string_view, 3> kFlagTexts = {"none", "red", "blue"};
constexpr std::array<std::string_view, 2> kQuestionTexts = {"legacyConsistency", "expectedness"};
constexpr std::array<std::string_view, 2> kNodeKeys = {"text", "element"};

template <std::size_t N>
std::string_view enum_text(const std::array<std::string_view, N>& texts, std::uint8_t value) {
    return value < N ? texts[value] : texts[0];
}

// How a field's value stands in the JSON form; the writer and the reader each take every one.
struct TextForm {};
struct AttributesForm {};
// One of `texts`, by the enumeration's value.
template <std::size_t N> struct EnumForm { const std::array<std::string_view, N>* texts; };
// Kept elements, standing at `level` of the written file (the root is level 1).
struct KeptForm {
    std::size_t level;
};
// One kept element or null.
struct OptionalKeptForm {
    std::size_t level;
};
// The children of a kept element, at the element's own level.
struct ChildrenForm {};
// A row's cells: a rating text each, null for not applicable.
struct CellsForm {};
template <class Record> struct RecordsForm {};

template <class Record, class Member, class Form> struct Field {
    std::string_view key;
    Member Record::*member;
    Form form;
    bool required;
};

template <class Record, class Member, class Form>
constexpr Field<Record, Member, Form> field(std::string_view key, Member Record::*member, Form form,
                                            bool required = true) {
    return {key, member, form, required};
}

// Each record's type name and fields, in the order the JSON form has them: the writer writes the
// keys in this order, and the reader's array form takes the values in it.
template <class Record> struct RecordFields;

template <> struct RecordFields<Project> {
    static constexpr std::string_view name = "Project";
    static constexpr auto fields =
        std::make_tuple(field("attributes", &Project::attributes, AttributesForm{}),
                        field("classification", &Project::classification, TextForm{}),
                        field("title", &Project::title, TextForm{}),
                        field("lastIndex", &Project::lastIndex, TextForm{}),
                        field("matrices", &Project::matrices, RecordsForm<Matrix>{}),
                        field("extra", &Project::extra, KeptForm{2}));
};

template <> struct RecordFields<Matrix> {
    static constexpr std::string_view name = "Matrix";
    static constexpr auto fields = std::make_tuple(
        field("attributes", &Matrix::attributes, AttributesForm{}),
        field("name", &Matrix::name, TextForm{}), field("sort", &Matrix::sort, TextForm{}),
        field("colorScheme", &Matrix::colorScheme, TextForm{}),
        field("customColors", &Matrix::customColors, OptionalKeptForm{3}, false),
        field("columns", &Matrix::columns, RecordsForm<Column>{}),
        field("hypotheses", &Matrix::hypotheses, RecordsForm<Hypothesis>{}),
        field("evidence", &Matrix::evidence, RecordsForm<Evidence>{}),
        field("ratingsQuestion", &Matrix::ratingsQuestion, EnumForm<2>{&kQuestionTexts}),
        field("veltraneAttributes", &Matrix::veltraneAttributes, AttributesForm{}),
        field("veltraneExtra", &Matrix::veltraneExtra, KeptForm{4}),
        field("extra", &Matrix::extra, KeptForm{3}));
};

// A column or a hypothesis: its attributes, its one text and its kept elements.
template <class Record>
constexpr auto text_with_extras(std::string_view text_key, std::string Record::*text) {
    return std::make_tuple(field("attributes", &Record::attributes, AttributesForm{}),
                           field(text_key, text, TextForm{}),
                           field("extra", &Record::extra, KeptForm{4}));
}

template <> struct RecordFields<Column> {
    static constexpr std::string_view name = "Column";
    static constexpr auto fields = text_with_extras("width", &Column::width);
};

template <> struct RecordFields<Hypothesis> {
    static constexpr std::string_view name = "Hypothesis";
    static constexpr auto fields = text_with_extras("name", &Hypothesis::name);
};

template <> struct RecordFields<Evidence> {
    static constexpr std::string_view name = "Evidence";
    static constexpr auto fields = std::make_tuple(
        field("attributes", &Evidence::attributes, AttributesForm{}),
        field("number", &Evidence::number, TextForm{}), field("code", &Evidence::code, TextForm{}),
        field("name", &Evidence::name, TextForm{}), field("date", &Evidence::date, TextForm{}),
        field("time", &Evidence::time, TextForm{}), field("link", &Evidence::link, TextForm{}),
        field("notes", &Evidence::notes, TextForm{}), field("type", &Evidence::type, TextForm{}),
        field("credibility", &Evidence::credibility, EnumForm<3>{&kLevelTexts}),
        field("relevance", &Evidence::relevance, EnumForm<3>{&kLevelTexts}),
        field("flag", &Evidence::flag, EnumForm<3>{&kFlagTexts}),
        field("values", &Evidence::values, CellsForm{}),
        field("extra", &Evidence::extra, KeptForm{4}));
};

template <> struct RecordFields<RawElement> {
    static constexpr std::string_view name = "RawElement";
    static constexpr auto fields =
        std::make_tuple(field("name", &RawElement::name, TextForm{}),
                        field("attributes", &RawElement::attributes, AttributesForm{}),
                        field("children", &RawElement::children, ChildrenForm{}));
};

template <class Record>
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(RecordFields<Record>::fields)>;

// ---- Writing ----------------------------------------------------------------------------------

// Writes the model in the JSON library's compact form, keys in field order, straight to a sink.
template <class Sink> class ModelWriter {
public:
    explicit ModelWriter(Sink& out) : out_(out) {}

    template <class Record> void record(const Record& value) {
        char punctuation = '{';
        std::apply([&](const auto&... fields) { (member(punctuation, fields, value), ...); },
                   RecordFields<Record>::fields);
        out_.push('}');
    }

private:
    template <class Field, class Record>
    void member(char& punctuation, const Field& field, const Record& value) {
        out_.push(punctuation);
        punctuation = ',';
        out_.push('"');
        out_.append(field.key);
        out_.append("\":");
        write(field.form, value.*field.member);
    }

    void string(std::string_view text) { write_json_string(out_, text); }

    template <class List, class WriteItem> void list(const List& items, WriteItem&& write_item) {
        out_.push('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                out_.push(',');
            }
            write_item(items[i]);
        }
        out_.push(']');
    }

    void write(TextForm, std::string_view text) { string(text); }

    void write(AttributesForm, const AttrList& attributes) {
        list(attributes, [this](const Attr& attr) {
            out_.push('[');
            string(attr.name);
            out_.push(',');
            string(attr.value);
            out_.push(']');
        });
    }

    template <std::size_t N, class E> void write(EnumForm<N> form, E value) {
        string(enum_text(*form.texts, static_cast<std::uint8_t>(value)));
    }

    void write(KeptForm, const std::vector<RawElement>& elements) {
        list(elements, [this](const RawElement& element) { record(element); });
    }

    void write(OptionalKeptForm, const std::optional<RawElement>& element) {
        if (element) {
            record(*element);
        } else {
            out_.append("null");
        }
    }

    void write(ChildrenForm, const std::vector<RawNode>& children) {
        list(children, [this](const RawNode& child) {
            if (const auto* text = std::get_if<std::string>(&child.value)) {
                out_.append("{\"text\":");
                string(*text);
            } else {
                out_.append("{\"element\":");
                record(std::get<RawElement>(child.value));
            }
            out_.push('}');
        });
    }

    void write(CellsForm, const CellList& cells) {
        list(cells, [this](Cell cell) {
            if (cell < kRatingTexts.size()) {
                string(kRatingTexts[cell]);
            } else {
                out_.append("null");
            }
        });
    }

    template <class Record> void write(RecordsForm<Record>, const std::vector<Record>& items) {
        list(items, [this](const Record& item) { record(item); });
    }

    Sink& out_;
};

// ---- Reading ----------------------------------------------------------------------------------

std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

std::string wrong_length(std::size_t found, std::string_view expected) {
    return "invalid length " + std::to_string(found) + ", expected " + std::string(expected);
}

std::string fewer_elements(std::size_t found) {
    return wrong_length(found, "fewer elements in array");
}

template <std::size_t N>
std::string no_such_variant(std::string_view found, const std::array<std::string_view, N>& texts) {
    std::string message = "unknown variant `" + std::string(found) + "`, expected one of ";
    for (std::size_t i = 0; i < N; ++i) {
        message += (i == 0 ? "`" : ", `") + std::string(texts[i]) + "`";
    }
    return message;
}

std::string wrong_type(const Json& found, std::string_view expected) {
    return CommandArguments::type_mismatch(found, expected);
}

struct FieldSpec {
    std::string_view key;
    bool required = true;
};

// Reads one value; failures leave a message in error_ and give false. Kept elements count their
// level in the written file (the root is level 1) so that recursion stays bounded; `level` means
// nothing to the other records.
class JsonModelReader {
public:
    std::string take_error() { return std::move(error_); }

    template <class Record> bool record(const Json& value, Record& out, std::size_t level) {
        constexpr std::size_t N = kFieldCount<Record>;
        static constexpr std::array<FieldSpec, N> specs = std::apply(
            [](const auto&... fields) {
                return std::array{FieldSpec{fields.key, fields.required}...};
            },
            RecordFields<Record>::fields);
        return read_struct(
            value, RecordFields<Record>::name, specs, [&](std::size_t index, const Json& v) {
                return read_field(index, v, out, level, std::make_index_sequence<N>{});
            });
    }

    bool matrices(const Json& value, std::vector<Matrix>& out) {
        return read(RecordsForm<Matrix>{}, value, out, 0);
    }

    bool attributes(const Json& value, AttrList& out) {
        return read(AttributesForm{}, value, out, 0);
    }

    bool raw_elements(const Json& value, std::vector<RawElement>& out, std::size_t level) {
        return read(KeptForm{level}, value, out, 0);
    }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // The field at `index` of the record's table, read into its member.
    template <class Record, std::size_t... I>
    bool read_field(std::size_t index, const Json& value, Record& out, std::size_t level,
                    std::index_sequence<I...>) {
        constexpr const auto& fields = RecordFields<Record>::fields;
        bool read_ok = false;
        auto read_if_at = [&](auto field, std::size_t at) {
            if (index != at) {
                return false;
            }
            read_ok = read(field.form, value, out.*field.member, level);
            return true;
        };
        // Stops at the field found.
        static_cast<void>((read_if_at(std::get<I>(fields), I) || ...));
        return read_ok;
    }

    // Object form: keys in ascending byte order, unknown ones skipped, then the first missing
    // required field in field order. Array form: exactly the fields, in field order.
    template <std::size_t N, class ReadField>
    bool read_struct(const Json& value, std::string_view record_name,
                     const std::array<FieldSpec, N>& fields, ReadField&& read_field) {
        // Made only for a message: a record is read once per row.
        auto type_name = [record_name] { return "struct " + std::string(record_name); };
        if (value.is_object()) {
            std::bitset<N> present;
            for (const auto& [key, member] : value.items()) {
                for (std::size_t i = 0; i < N; ++i) {
                    if (fields[i].key == key) {
                        if (!read_field(i, member)) {
                            return false;
                        }
                        present.set(i);
                        break;
                    }
                }
            }
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i].required && !present.test(i)) {
                    return fail(missing_field(fields[i].key));
                }
            }
            return true;
        }
        if (value.is_array()) {
            for (std::size_t i = 0; i < N; ++i) {
                if (i >= value.size()) {
                    return fail(wrong_length(value.size(), type_name() + " with " +
                                                               std::to_string(N) + " elements"));
                }
                if (!read_field(i, value[i])) {
                    return false;
                }
            }
            if (value.size() > N) {
                return fail(fewer_elements(value.size()));
            }
            return true;
        }
        return fail(wrong_type(value, type_name()));
    }

    template <class List, class ReadItem>
    bool list(const Json& value, List& out, ReadItem&& read_item) {
        using T = typename List::value_type;
        if (!value.is_array()) {
            return fail(wrong_type(value, "an array"));
        }
        List items;
        items.reserve(value.size());
        for (const Json& entry : value) {
            T item{};
            if (!read_item(entry, item)) {
                return false;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }

    template <class Text> bool read(TextForm, const Json& value, Text& out, std::size_t) {
        if (!value.is_string()) {
            return fail(wrong_type(value, "a string"));
        }
        out = value.get_ref<const std::string&>();
        return true;
    }

    bool read(AttributesForm, const Json& value, AttrList& out, std::size_t) {
        return list(value, out, [&](const Json& entry, Attr& attr) { return pair(entry, attr); });
    }

    template <std::size_t N, class E>
    bool read(EnumForm<N> form, const Json& value, E& out, std::size_t) {
        return enumeration(value, *form.texts, out);
    }

    bool read(KeptForm form, const Json& value, std::vector<RawElement>& out, std::size_t) {
        return list(value, out, [&](const Json& entry, RawElement& element) {
            return record(entry, element, form.level);
        });
    }

    bool read(OptionalKeptForm form, const Json& value, std::optional<RawElement>& out,
              std::size_t) {
        if (value.is_null()) {
            out.reset();
            return true;
        }
        RawElement element;
        if (!record(value, element, form.level)) {
            return false;
        }
        out = std::move(element);
        return true;
    }

    // The file reader takes elements with content down to kMaxElementDepth and childless ones one
    // level below; the same bound keeps this recursion short.
    bool read(ChildrenForm, const Json& value, std::vector<RawNode>& out, std::size_t level) {
        if (level > kMaxElementDepth && value.is_array() && !value.empty()) {
            return fail("kept elements nest more than " + std::to_string(kMaxElementDepth) +
                        " levels deep");
        }
        return list(value, out,
                    [&](const Json& entry, RawNode& node) { return raw_node(entry, node, level); });
    }

    bool read(CellsForm, const Json& value, CellList& out, std::size_t) {
        return list(value, out, [&](const Json& entry, Cell& cell) {
            if (entry.is_null()) {
                cell = kNotApplicable;
                return true;
            }
            Rating rating{};
            if (!enumeration(entry, kRatingTexts, rating)) {
                return false;
            }
            cell = static_cast<Cell>(rating);
            return true;
        });
    }

    template <class Record>
    bool read(RecordsForm<Record>, const Json& value, std::vector<Record>& out, std::size_t level) {
        return list(value, out,
                    [&](const Json& entry, Record& into) { return record(entry, into, level); });
    }

    bool pair(const Json& value, Attr& out) {
        if (!value.is_array()) {
            return fail(wrong_type(value, "a [name, value] pair"));
        }
        if (value.size() < 2) {
            return fail(wrong_length(value.size(), "a [name, value] pair"));
        }
        if (!read(TextForm{}, value[0], out.name, 0) || !read(TextForm{}, value[1], out.value, 0)) {
            return false;
        }
        if (value.size() > 2) {
            return fail(fewer_elements(value.size()));
        }
        return true;
    }

    // A variant name, either as a string or as an object whose one key names it: which text of
    // `texts` it is, or nothing with the message set.
    template <std::size_t N>
    std::optional<std::size_t> variant_name(const Json& value,
                                            const std::array<std::string_view, N>& texts,
                                            const Json** content) {
        const std::string* name = nullptr;
        if (value.is_string()) {
            name = &value.get_ref<const std::string&>();
            *content = nullptr;
        } else if (value.is_object()) {
            if (value.size() != 1) {
                fail("invalid value: object with " + std::to_string(value.size()) +
                     " keys, expected a map with a single key");
                return std::nullopt;
            }
            name = &value.begin().key();
            *content = &value.begin().value();
        } else {
            fail(wrong_type(value, "a string or map"));
            return std::nullopt;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (texts[i] == *name) {
                return i;
            }
        }
        fail(no_such_variant(*name, texts));
        return std::nullopt;
    }

    template <class E, std::size_t N>
    bool enumeration(const Json& value, const std::array<std::string_view, N>& texts, E& out) {
        const Json* content = nullptr;
        std::optional<std::size_t> index = variant_name(value, texts, &content);
        if (!index) {
            return false;
        }
        if (content != nullptr && !content->is_null()) {
            return fail(wrong_type(*content, "null"));
        }
        out = static_cast<E>(*index);
        return true;
    }

    bool raw_node(const Json& value, RawNode& out, std::size_t parent_level) {
        const Json* content = nullptr;
        std::optional<std::size_t> index = variant_name(value, kNodeKeys, &content);
        if (!index) {
            return false;
        }
        if (content == nullptr) {
            return fail("invalid type: bare variant name `" + std::string(kNodeKeys[*index]) +
                        "`, expected a variant with content");
        }
        if (*index == 0) {
            std::string text_value;
            if (!read(TextForm{}, *content, text_value, 0)) {
                return false;
            }
            out.value = std::move(text_value);
            return true;
        }
        RawElement element;
        if (!record(*content, element, parent_level + 1)) {
            return false;
        }
        out.value = std::move(element);
        return true;
    }

    std::string error_;
};

template <class T, class Read> Expected<T, std::string> read_with(const Json& value, Read&& read) {
    JsonModelReader reader;
    T out{};
    if (!read(reader, value, out)) {
        return unexpected(reader.take_error());
    }
    return out;
}

} // namespace

void write_project_json(JsonSizer& out, const Project& project) {
    ModelWriter<JsonSizer>(out).record(project);
}

void write_project_json(JsonAppender& out, const Project& project) {
    ModelWriter<JsonAppender>(out).record(project);
}

JsonText serialize_project(const Project& project) {
    return write_json_text([&project](auto& out) { write_project_json(out, project); });
}

JsonText serialize_matrix(const Matrix& matrix) {
    return write_json_text([&matrix](auto& out) { ModelWriter(out).record(matrix); });
}

Expected<Project, std::string> deserialize_project(const Json& value) {
    return read_with<Project>(
        value, [](JsonModelReader& r, const Json& v, Project& out) { return r.record(v, out, 0); });
}

Expected<Matrix, std::string> deserialize_matrix(const Json& value) {
    return read_with<Matrix>(
        value, [](JsonModelReader& r, const Json& v, Matrix& out) { return r.record(v, out, 0); });
}

Expected<std::vector<Matrix>, std::string> deserialize_matrices(const Json& value) {
    return read_with<std::vector<Matrix>>(
        value, [](JsonModelReader& r, const Json& v, std::vector<Matrix>& out) {
            return r.matrices(v, out);
        });
}

Expected<AttrList, std::string> deserialize_attributes(const Json& value) {
    return read_with<AttrList>(value, [](JsonModelReader& r, const Json& v, AttrList& out) {
        return r.attributes(v, out);
    });
}

Expected<std::vector<RawElement>, std::string> deserialize_raw_elements(const Json& value) {
    return read_with<std::vector<RawElement>>(
        value, [](JsonModelReader& r, const Json& v, std::vector<RawElement>& out) {
            return r.raw_elements(v, out, 2);
        });
}

Expected<Matrix, std::string>
deserialize_matrix_argument(const Json& payload, std::string_view command, std::string_view key) {
    if (payload.is_object()) {
        auto found = payload.find(key);
        if (found != payload.end()) {
            Expected<Matrix, std::string> matrix = deserialize_matrix(*found);
            if (!matrix) {
                return unexpected(invalid_argument_message(command, key, matrix.error()));
            }
            return matrix;
        }
    }
    return unexpected(invalid_argument_message(command, key, missing_key_message(command, key)));
}

std::string invalid_argument_message(std::string_view command, std::string_view key,
                                     std::string_view detail) {
    return "invalid argument `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(detail);
}

std::string missing_key_message(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " is missing the required key " + std::string(key);
}

} // namespace veltrane
