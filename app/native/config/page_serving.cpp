#include "page_serving.hpp"

#include <array>
#include <charconv>

namespace veltrane {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Inserts `sources` after the directive's own sources; the directive must be present.
void extend_directive(std::string& policy, std::string_view directive, const std::string& sources) {
    if (sources.empty()) {
        return;
    }
    const std::string name = std::string(directive) + " ";
    size_t at = policy.rfind(name, 0) == 0 ? 0 : policy.find("; " + name);
    if (at == std::string::npos) {
        policy += "; " + name + sources.substr(1);
        return;
    }
    const size_t end = policy.find(';', at == 0 ? 0 : at + 2);
    policy.insert(end == std::string::npos ? policy.size() : end, sources);
}

} // namespace

std::optional<std::string> normalise_request_path(std::string_view raw_path) {
    std::string path;
    for (size_t i = 0; i < raw_path.size(); ++i) {
        if (raw_path[i] != '%') {
            path += raw_path[i];
            continue;
        }
        unsigned byte = 0;
        const char* digits = raw_path.data() + i + 1;
        if (i + 2 >= raw_path.size() ||
            std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) {
            return std::nullopt;
        }
        path += static_cast<char>(byte);
        i += 2;
    }
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return std::string("/index.html");
    }
    if (path.front() != '/') {
        path.insert(path.begin(), '/');
    }
    return path;
}

std::string content_type_for(std::string_view path) {
    if (ends_with(path, ".html")) {
        return "text/html";
    }
    if (ends_with(path, ".js")) {
        return "text/javascript";
    }
    if (ends_with(path, ".css")) {
        return "text/css";
    }
    return "application/octet-stream";
}

std::string policy_with_hashes(std::string_view base, const std::vector<CspHash>& hashes) {
    std::string scripts;
    std::string styles;
    for (const auto& hash : hashes) {
        (hash.kind == HashKind::Script ? scripts : styles) += " " + std::string(hash.source);
    }
    std::string policy(base);
    extend_directive(policy, "script-src", scripts);
    extend_directive(policy, "style-src", styles);
    return policy;
}

std::optional<ServedFile> serve_page_request(const PageProvider& pages, std::string_view policy,
                                             std::string_view raw_path) {
    const auto path = normalise_request_path(raw_path);
    std::array<std::string, 4> candidates{"", "", "", "/index.html"};
    if (path) {
        candidates = {*path, *path + ".html", *path + "/index.html", "/index.html"};
    }
    for (const auto& candidate : candidates) {
        if (candidate.empty()) {
            continue;
        }
        auto bytes = pages.lookup(candidate);
        if (!bytes) {
            continue;
        }
        ServedFile served{candidate, std::move(*bytes), content_type_for(candidate), std::nullopt};
        if (ends_with(candidate, ".html")) {
            served.content_security_policy =
                policy_with_hashes(policy, pages.hashes_for(candidate));
        }
        return served;
    }
    return std::nullopt;
}

} // namespace veltrane
