#include "commands/json_form.hpp"

#include "commands/command_arguments.hpp"
#include "veltrane/reader.hpp"

#include <array>
#include <bitset>
#include <optional>
#include <span>

namespace veltrane {
namespace {

using Json = nlohmann::json;

// ---- Writing ----------------------------------------------------------------------------------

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

// Writes the model in the JSON library's compact form, keys in field order, straight to a sink.
template <class Sink> class ModelWriter {
public:
    explicit ModelWriter(Sink& out) : out_(out) {}

    void project(const Project& project) {
        key("{\"attributes\":");
        attributes(project.attributes);
        key(",\"classification\":");
        string(project.classification);
        key(",\"title\":");
        string(project.title);
        key(",\"lastIndex\":");
        string(project.lastIndex);
        key(",\"matrices\":");
        list(project.matrices, [this](const Matrix& m) { matrix(m); });
        key(",\"extra\":");
        raw_elements(project.extra);
        out_.push('}');
    }

    void matrix(const Matrix& matrix) {
        key("{\"attributes\":");
        attributes(matrix.attributes);
        key(",\"name\":");
        string(matrix.name);
        key(",\"sort\":");
        string(matrix.sort);
        key(",\"colorScheme\":");
        string(matrix.colorScheme);
        key(",\"customColors\":");
        if (matrix.customColors) {
            raw_element(*matrix.customColors);
        } else {
            out_.append("null");
        }
        key(",\"columns\":");
        list(matrix.columns, [this](const Column& c) {
            text_with_extras(c.attributes, ",\"width\":", c.width, c.extra);
        });
        key(",\"hypotheses\":");
        list(matrix.hypotheses, [this](const Hypothesis& h) {
            text_with_extras(h.attributes, ",\"name\":", h.name, h.extra);
        });
        key(",\"evidence\":");
        list(matrix.evidence, [this](const Evidence& row) { evidence(row); });
        key(",\"ratingsQuestion\":");
        string(enum_text(kQuestionTexts, static_cast<std::uint8_t>(matrix.ratingsQuestion)));
        key(",\"veltraneAttributes\":");
        attributes(matrix.veltraneAttributes);
        key(",\"veltraneExtra\":");
        raw_elements(matrix.veltraneExtra);
        key(",\"extra\":");
        raw_elements(matrix.extra);
        out_.push('}');
    }

private:
    void key(std::string_view punctuated) { out_.append(punctuated); }
    void string(std::string_view text) { write_json_string(out_, text); }

    template <class List, class WriteItem> void list(const List& items, WriteItem&& write) {
        out_.push('[');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                out_.push(',');
            }
            write(items[i]);
        }
        out_.push(']');
    }

    void attributes(const AttrList& attributes) {
        list(attributes, [this](const Attr& attr) {
            out_.push('[');
            string(attr.name);
            out_.push(',');
            string(attr.value);
            out_.push(']');
        });
    }

    void raw_elements(const std::vector<RawElement>& elements) {
        list(elements, [this](const RawElement& element) { raw_element(element); });
    }

    void raw_element(const RawElement& element) {
        key("{\"name\":");
        string(element.name);
        key(",\"attributes\":");
        attributes(element.attributes);
        key(",\"children\":");
        list(element.children, [this](const RawNode& child) {
            if (const auto* text = std::get_if<std::string>(&child.value)) {
                key("{\"text\":");
                string(*text);
            } else {
                key("{\"element\":");
                raw_element(std::get<RawElement>(child.value));
            }
            out_.push('}');
        });
        out_.push('}');
    }

    // A column or hypothesis: its attributes, its one text under `text_key` and its kept elements.
    void text_with_extras(const AttrList& attrs, std::string_view text_key, std::string_view text,
                          const std::vector<RawElement>& extra) {
        key("{\"attributes\":");
        attributes(attrs);
        key(text_key);
        string(text);
        key(",\"extra\":");
        raw_elements(extra);
        out_.push('}');
    }

    void evidence(const Evidence& row) {
        key("{\"attributes\":");
        attributes(row.attributes);
        key(",\"number\":");
        string(row.number);
        key(",\"code\":");
        string(row.code);
        key(",\"name\":");
        string(row.name);
        key(",\"date\":");
        string(row.date);
        key(",\"time\":");
        string(row.time);
        key(",\"link\":");
        string(row.link);
        key(",\"notes\":");
        string(row.notes);
        key(",\"type\":");
        string(row.type);
        key(",\"credibility\":");
        string(enum_text(kLevelTexts, static_cast<std::uint8_t>(row.credibility)));
        key(",\"relevance\":");
        string(enum_text(kLevelTexts, static_cast<std::uint8_t>(row.relevance)));
        key(",\"flag\":");
        string(enum_text(kFlagTexts, static_cast<std::uint8_t>(row.flag)));
        key(",\"values\":");
        list(row.values, [this](Cell cell) {
            if (cell < kRatingTexts.size()) {
                string(kRatingTexts[cell]);
            } else {
                out_.append("null");
            }
        });
        key(",\"extra\":");
        raw_elements(row.extra);
        out_.push('}');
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
// level in the written file (the root is level 1) so that recursion stays bounded.
class JsonModelReader {
public:
    std::string take_error() { return std::move(error_); }

    bool project(const Json& value, Project& out) {
        static constexpr std::array<FieldSpec, 6> fields = {{{"attributes"},
                                                             {"classification"},
                                                             {"title"},
                                                             {"lastIndex"},
                                                             {"matrices"},
                                                             {"extra"}}};
        return read_struct(value, "struct Project", "struct Project with 6 elements", fields,
                           [&](std::size_t field, const Json& v) {
                               switch (field) {
                               case 0:
                                   return attributes(v, out.attributes);
                               case 1:
                                   return text(v, out.classification);
                               case 2:
                                   return text(v, out.title);
                               case 3:
                                   return text(v, out.lastIndex);
                               case 4:
                                   return matrices(v, out.matrices);
                               default:
                                   return raw_elements(v, out.extra, 2);
                               }
                           });
    }

    bool matrix(const Json& value, Matrix& out) {
        static constexpr std::array<FieldSpec, 12> fields = {{{"attributes"},
                                                              {"name"},
                                                              {"sort"},
                                                              {"colorScheme"},
                                                              {"customColors", false},
                                                              {"columns"},
                                                              {"hypotheses"},
                                                              {"evidence"},
                                                              {"ratingsQuestion"},
                                                              {"veltraneAttributes"},
                                                              {"veltraneExtra"},
                                                              {"extra"}}};
        return read_struct(
            value, "struct Matrix", "struct Matrix with 12 elements", fields,
            [&](std::size_t field, const Json& v) {
                switch (field) {
                case 0:
                    return attributes(v, out.attributes);
                case 1:
                    return text(v, out.name);
                case 2:
                    return text(v, out.sort);
                case 3:
                    return text(v, out.colorScheme);
                case 4:
                    return custom_colors(v, out.customColors);
                case 5:
                    return list(v, out.columns,
                                [&](const Json& c, Column& into) { return column(c, into); });
                case 6:
                    return list(v, out.hypotheses, [&](const Json& h, Hypothesis& into) {
                        return hypothesis(h, into);
                    });
                case 7:
                    return list(v, out.evidence,
                                [&](const Json& e, Evidence& into) { return evidence(e, into); });
                case 8:
                    return enumeration(v, kQuestionTexts, out.ratingsQuestion);
                case 9:
                    return attributes(v, out.veltraneAttributes);
                case 10:
                    return raw_elements(v, out.veltraneExtra, 4);
                default:
                    return raw_elements(v, out.extra, 3);
                }
            });
    }

    bool matrices(const Json& value, std::vector<Matrix>& out) {
        return list(value, out,
                    [&](const Json& entry, Matrix& into) { return matrix(entry, into); });
    }

    bool attributes(const Json& value, AttrList& out) {
        return list(value, out, [&](const Json& entry, Attr& attr) { return pair(entry, attr); });
    }

    bool raw_elements(const Json& value, std::vector<RawElement>& out, std::size_t level) {
        return list(value, out, [&](const Json& entry, RawElement& element) {
            return raw_element(entry, element, level);
        });
    }

private:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Object form: keys in ascending byte order, unknown ones skipped, then the first missing
    // required field in field order. Array form: exactly the fields, in field order.
    template <std::size_t N, class ReadField>
    bool read_struct(const Json& value, std::string_view type_name, std::string_view length_text,
                     const std::array<FieldSpec, N>& fields, ReadField&& read_field) {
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
                    return fail(wrong_length(value.size(), length_text));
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
        return fail(wrong_type(value, type_name));
    }

    template <class Text> bool text(const Json& value, Text& out) {
        if (!value.is_string()) {
            return fail(wrong_type(value, "a string"));
        }
        out = value.get_ref<const std::string&>();
        return true;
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

    bool pair(const Json& value, Attr& out) {
        if (!value.is_array()) {
            return fail(wrong_type(value, "a [name, value] pair"));
        }
        if (value.size() < 2) {
            return fail(wrong_length(value.size(), "a [name, value] pair"));
        }
        if (!text(value[0], out.name) || !text(value[1], out.value)) {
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

    bool custom_colors(const Json& value, std::optional<RawElement>& out) {
        if (value.is_null()) {
            out.reset();
            return true;
        }
        RawElement element;
        if (!raw_element(value, element, 3)) {
            return false;
        }
        out = std::move(element);
        return true;
    }

    bool column(const Json& value, Column& out) {
        static constexpr std::array<FieldSpec, 3> fields = {{{"attributes"}, {"width"}, {"extra"}}};
        return text_with_extras(value, "struct Column", "struct Column with 3 elements", fields,
                                out.attributes, out.width, out.extra);
    }

    bool hypothesis(const Json& value, Hypothesis& out) {
        static constexpr std::array<FieldSpec, 3> fields = {{{"attributes"}, {"name"}, {"extra"}}};
        return text_with_extras(value, "struct Hypothesis", "struct Hypothesis with 3 elements",
                                fields, out.attributes, out.name, out.extra);
    }

    // A struct of attributes, one text and kept elements, in the order `fields` names them.
    bool text_with_extras(const Json& value, std::string_view type_name,
                          std::string_view length_text, const std::array<FieldSpec, 3>& fields,
                          AttrList& attributes_out, std::string& text_out,
                          std::vector<RawElement>& extra) {
        return read_struct(value, type_name, length_text, fields,
                           [&](std::size_t field, const Json& v) {
                               switch (field) {
                               case 0:
                                   return attributes(v, attributes_out);
                               case 1:
                                   return text(v, text_out);
                               default:
                                   return raw_elements(v, extra, 4);
                               }
                           });
    }

    bool evidence(const Json& value, Evidence& out) {
        static constexpr std::array<FieldSpec, 14> fields = {{{"attributes"},
                                                              {"number"},
                                                              {"code"},
                                                              {"name"},
                                                              {"date"},
                                                              {"time"},
                                                              {"link"},
                                                              {"notes"},
                                                              {"type"},
                                                              {"credibility"},
                                                              {"relevance"},
                                                              {"flag"},
                                                              {"values"},
                                                              {"extra"}}};
        return read_struct(value, "struct Evidence", "struct Evidence with 14 elements", fields,
                           [&](std::size_t field, const Json& v) {
                               switch (field) {
                               case 0:
                                   return attributes(v, out.attributes);
                               case 1:
                                   return text(v, out.number);
                               case 2:
                                   return text(v, out.code);
                               case 3:
                                   return text(v, out.name);
                               case 4:
                                   return text(v, out.date);
                               case 5:
                                   return text(v, out.time);
                               case 6:
                                   return text(v, out.link);
                               case 7:
                                   return text(v, out.notes);
                               case 8:
                                   return text(v, out.type);
                               case 9:
                                   return enumeration(v, kLevelTexts, out.credibility);
                               case 10:
                                   return enumeration(v, kLevelTexts, out.relevance);
                               case 11:
                                   return enumeration(v, kFlagTexts, out.flag);
                               case 12:
                                   return list(v, out.values, [&](const Json& entry, Cell& cell) {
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
                               default:
                                   return raw_elements(v, out.extra, 4);
                               }
                           });
    }

    bool raw_element(const Json& value, RawElement& out, std::size_t level) {
        static constexpr std::array<FieldSpec, 3> fields = {
            {{"name"}, {"attributes"}, {"children"}}};
        return read_struct(value, "struct RawElement", "struct RawElement with 3 elements", fields,
                           [&](std::size_t field, const Json& v) {
                               switch (field) {
                               case 0:
                                   return text(v, out.name);
                               case 1:
                                   return attributes(v, out.attributes);
                               default:
                                   return raw_children(v, out.children, level);
                               }
                           });
    }

    // The file reader takes elements with content down to kMaxElementDepth and childless ones one
    // level below; the same bound keeps this recursion short.
    bool raw_children(const Json& value, std::vector<RawNode>& out, std::size_t level) {
        if (level > kMaxElementDepth && value.is_array() && !value.empty()) {
            return fail("kept elements nest more than " + std::to_string(kMaxElementDepth) +
                        " levels deep");
        }
        return list(value, out,
                    [&](const Json& entry, RawNode& node) { return raw_node(entry, node, level); });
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
            if (!text(*content, text_value)) {
                return false;
            }
            out.value = std::move(text_value);
            return true;
        }
        RawElement element;
        if (!raw_element(*content, element, parent_level + 1)) {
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
    ModelWriter<JsonSizer>(out).project(project);
}

void write_project_json(JsonAppender& out, const Project& project) {
    ModelWriter<JsonAppender>(out).project(project);
}

JsonText serialize_project(const Project& project) {
    return write_json_text([&project](auto& out) { write_project_json(out, project); });
}

JsonText serialize_matrix(const Matrix& matrix) {
    return write_json_text([&matrix](auto& out) { ModelWriter(out).matrix(matrix); });
}

Expected<Project, std::string> deserialize_project(const Json& value) {
    return read_with<Project>(
        value, [](JsonModelReader& r, const Json& v, Project& out) { return r.project(v, out); });
}

Expected<Matrix, std::string> deserialize_matrix(const Json& value) {
    return read_with<Matrix>(
        value, [](JsonModelReader& r, const Json& v, Matrix& out) { return r.matrix(v, out); });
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
