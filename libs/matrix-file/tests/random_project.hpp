#pragma once

// Projects built at random from a seed, for round-trip tests of the file writer and the JSON form.
// They hold only what a matrix file can carry back unchanged: texts with markup characters, tabs,
// line breaks, carriage returns and supplementary characters; attributes with distinct names;
// kept elements at several depths with no empty or adjacent text runs; every enumeration value.

#include "veltrane/model.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace veltrane::test_support {

class RandomProjectBuilder {
public:
    explicit RandomProjectBuilder(unsigned seed) : rng_(seed) {}

    Project project() {
        Project p;
        p.attributes = attributes(3);
        p.classification = text();
        p.title = text();
        p.lastIndex = pick(0, 2) == 0 ? "" : std::to_string(pick(0, 999));
        for (int i = pick(0, 3); i > 0; --i) {
            p.matrices.push_back(matrix());
        }
        p.extra = kept_list();
        return p;
    }

    Matrix matrix() {
        Matrix m;
        m.attributes = attributes(2);
        m.name = text();
        m.sort = text();
        m.colorScheme = pick(0, 1) ? "safe" : text();
        if (pick(0, 1)) {
            m.customColors = kept_element("CUSTOM-COLORS");
        }
        for (int i = pick(0, 3); i > 0; --i) {
            m.columns.push_back(Column{attributes(1), std::to_string(pick(0, 400)), kept_list()});
        }
        const int hypotheses = pick(0, 5);
        for (int i = 0; i < hypotheses; ++i) {
            m.hypotheses.push_back(Hypothesis{attributes(1), text(), kept_list()});
        }
        for (int i = pick(0, 6); i > 0; --i) {
            m.evidence.push_back(evidence(hypotheses));
        }
        m.ratingsQuestion =
            pick(0, 1) ? RatingsQuestion::Expectedness : RatingsQuestion::LegacyConsistency;
        if (pick(0, 2) == 0) {
            m.veltraneAttributes = attributes(2);
        }
        if (pick(0, 2) == 0) {
            m.veltraneExtra = kept_list();
        }
        m.extra = kept_list();
        return m;
    }

    Evidence evidence(int hypotheses) {
        Evidence e;
        e.attributes = attributes(2);
        for (RowText* field :
             {&e.number, &e.code, &e.name, &e.date, &e.time, &e.link, &e.notes, &e.type}) {
            *field = text();
        }
        e.credibility = static_cast<Level>(pick(0, 2));
        e.relevance = static_cast<Level>(pick(0, 2));
        e.flag = static_cast<Flag>(pick(0, 2));
        for (int i = 0; i < hypotheses; ++i) {
            int v = pick(0, 5);
            e.values.push_back(v == 5 ? kNotApplicable : static_cast<Cell>(v));
        }
        e.extra = kept_list();
        return e;
    }

    // Texts from pieces that each stress one escaping or reading rule.
    std::string text() {
        static const std::vector<std::string> pieces = {"word",
                                                        " ",
                                                        "  ",
                                                        "\t",
                                                        "\n",
                                                        "\r",
                                                        "\r\n",
                                                        "&",
                                                        "<",
                                                        ">",
                                                        "\"",
                                                        "'",
                                                        "&amp;",
                                                        "]]>",
                                                        "caf\xC3\xA9",
                                                        "\xE2\x82\xAC",
                                                        "\xF0\x9F\x98\x80",
                                                        "\xF0\x90\x8D\x88",
                                                        "\xEF\xBB\xBF",
                                                        "I I,C",
                                                        "0",
                                                        "LOW",
                                                        "\xC2\xA0",
                                                        "\xE2\x80\xA8"};
        std::string out;
        for (int i = pick(0, 6); i > 0; --i) {
            out += pieces[pick(0, static_cast<int>(pieces.size()) - 1)];
        }
        return out;
    }

    // Distinct names, since a tag may not repeat an attribute.
    AttrList attributes(int at_most) {
        static const std::vector<std::string> names = {
            "id", "class", "xmlns:v", "v:w", "data-x", "\xC3\xA9t\xC3\xA9", "_u", "a.b"};
        AttrList list;
        std::vector<std::string> pool = names;
        std::shuffle(pool.begin(), pool.end(), rng_);
        for (int i = pick(0, at_most); i > 0; --i) {
            const std::string& name = pool[static_cast<std::size_t>(i)];
            // A namespace declaration needs a real URI, or XML parsers drop it.
            list.push_back(Attr{name, name.starts_with("xmlns") ? "urn:veltrane:test" : text()});
        }
        // XML parsers hold namespace declarations apart and give them back first; so do we.
        std::stable_partition(list.begin(), list.end(),
                              [](const Attr& a) { return a.name.starts_with("xmlns"); });
        return list;
    }

    std::vector<RawElement> kept_list() {
        std::vector<RawElement> list;
        for (int i = pick(0, 2); i > 0; --i) {
            list.push_back(kept_element(kept_name()));
        }
        return list;
    }

    // A kept element with up to `depth_left` levels below it (random when negative).
    RawElement kept_element(std::string name, int depth_left = -1) {
        if (depth_left < 0) {
            depth_left = pick(0, 4);
        }
        RawElement element{std::move(name), attributes(2), {}};
        if (depth_left == 0) {
            if (pick(0, 1)) {
                append_text(element);
            }
            return element;
        }
        for (int i = pick(1, 3); i > 0; --i) {
            if (pick(0, 1)) {
                append_text(element);
            }
            element.children.push_back(RawNode{kept_element(kept_name(), pick(0, depth_left - 1))});
        }
        if (pick(0, 1)) {
            append_text(element);
        }
        return element;
    }

    // A chain of kept elements, `depth` levels of them.
    RawElement kept_chain(int depth) {
        RawElement element{kept_name(), {}, {}};
        if (depth > 1) {
            element.children.push_back(RawNode{kept_chain(depth - 1)});
            append_text(element);
        }
        return element;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

private:
    // Never a name that the reader interprets in any parent.
    std::string kept_name() {
        static const std::vector<std::string> names = {"X-KEEP",
                                                       "LABEL",
                                                       "ns:MATRIX",
                                                       "matrix",
                                                       "Note",
                                                       "deep.el",
                                                       "\xC3\x9C"
                                                       "BER",
                                                       "v:k"};
        return names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
    }

    // A non-empty text run, never directly after another one.
    void append_text(RawElement& element) {
        if (!element.children.empty() && element.children.back().is_text()) {
            return;
        }
        std::string t = text();
        if (t.empty()) {
            t = " ";
        }
        element.children.push_back(RawNode{std::move(t)});
    }

    std::mt19937 rng_;
};

} // namespace veltrane::test_support
