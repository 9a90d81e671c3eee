// Prints the dispatcher's commands and the argument keys each one reads, as one JSON object
// {"command": ["key", ...], ...} in the order of the command list, for the page's test that ties
// its calls to them.
//
// The keys come from the commands themselves: every argument reader answers a payload it cannot
// read with the invalid-argument text naming the key. Each command is called first with a
// payload that is not an object, which every reader refuses, then with an object that gains
// each named key in turn, given the first of a few sample values that the command accepts. The
// search ends when the command answers anything but an invalid argument (its body ran, against
// the fake desktop and a temporary folder) or refuses every sample for a key. A key read only
// when present and read after another key is not seen.

#include "commands/dispatcher.hpp"
#include "commands/example_project.hpp"
#include "commands/json_form.hpp"
#include "fake_desktop.hpp"

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {
namespace {

using Json = nlohmann::json;

// The key an invalid-argument text of `command` names, if the text is one.
std::optional<std::string> named_key(std::string_view command, const std::string& error) {
    const std::string shape = invalid_argument_message(command, "\x01", "\x02");
    const std::size_t key_at = shape.find('\x01');
    const std::size_t detail_at = shape.find('\x02');
    const std::string before = shape.substr(0, key_at);
    const std::string between = shape.substr(key_at + 1, detail_at - key_at - 1);
    if (error.compare(0, before.size(), before) != 0) {
        return std::nullopt;
    }
    const std::size_t end = error.find(between, before.size());
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return error.substr(before.size(), end - before.size());
}

// One value of each kind an argument reader takes, a path in the harness's own folder first.
std::vector<Json> sample_values(const testing::Harness& harness) {
    const Json project = Json::parse(serialize_project(new_project()).dump());
    return {Json(harness.config.file("probe.ach")), Json(true), Json(1.5), project["matrices"][0],
            project};
}

std::vector<std::string> keys_read_by(std::string_view command) {
    testing::Harness harness;
    const std::vector<Json> samples = sample_values(harness);
    std::vector<std::string> keys;
    std::map<std::string, std::size_t> sample_of;
    Json payload = nullptr;
    // Each round names a new key or moves a known one to its next sample, so the search ends.
    for (;;) {
        auto answer = harness.call(command, payload);
        if (!answer->answered() || answer->ok()) {
            break;
        }
        std::optional<std::string> key = named_key(command, answer->error());
        if (!key) {
            break;
        }
        if (!payload.is_object()) {
            payload = Json::object();
        }
        auto [known, added] = sample_of.try_emplace(*key, 0);
        if (added) {
            keys.push_back(*key);
        } else if (++known->second == samples.size()) {
            break;
        }
        payload[*key] = samples[known->second];
    }
    return keys;
}

} // namespace
} // namespace veltrane

int main() {
    nlohmann::ordered_json table = nlohmann::ordered_json::object();
    for (std::string_view command : veltrane::command_names()) {
        table[std::string(command)] = veltrane::keys_read_by(command);
    }
    std::cout << table.dump(2) << '\n';
    return 0;
}
