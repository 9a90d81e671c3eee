#include "commands/path_text.hpp"

#include "veltrane/utf8.hpp"

#include <glib.h>

namespace veltrane {

bool is_valid_utf8(std::string_view bytes) {
    return bytes.find('\0') == std::string_view::npos && utf8::find_invalid(bytes) == bytes.size();
}

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> last_path_component(std::string_view path,
                                                    std::string_view separators) {
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(separators, start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            last = component;
        }
        start = end + 1;
    }
    if (!last || *last == "..") {
        return std::nullopt;
    }
    return last;
}

std::optional<std::string_view> file_name_of(std::string_view path) {
    return last_path_component(path, "/");
}

std::optional<std::string_view> extension_of_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

std::optional<std::string_view> extension_of_path(std::string_view path) {
    auto name = file_name_of(path);
    if (!name) {
        return std::nullopt;
    }
    return extension_of_name(*name);
}

} // namespace veltrane
