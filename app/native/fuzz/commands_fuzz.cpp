// Sends arbitrary argument texts to the commands that need no display. The first byte picks the
// command and how the rest is used: as the whole payload, or as the value of the command's main
// argument. Files are only ever written inside one temporary folder: the project path and the
// settings file are fixed, the fuzzer never chooses where.

#include "../../../libs/matrix-file/fuzz/long_inputs.hpp"
#include "../tests/fake_desktop.hpp"
#include "commands/dispatcher.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using veltrane::testing::Harness;

struct Target {
    std::string_view command;
    const char* main_key; // the argument the input becomes in wrapped mode
};

constexpr Target kTargets[] = {
    {"score_matrix", "matrix"},  {"carrying_rows", "matrix"},   {"save_project", "project"},
    {"set_menu_state", "theme"}, {"recent_files", "path"},      {"remember_recent", "path"},
    {"forget_recent", "path"},   {"take_pending_open", "path"},
};

Harness& harness() {
    static Harness instance; // its temporary folder goes when the run ends
    return instance;
}

nlohmann::json wrapped(const Target& target, nlohmann::json value, std::uint8_t selector) {
    if (target.command == "set_menu_state") {
        return {{"scheme", value.is_string() ? value : nlohmann::json("safe")},
                {"legacyWeighted", (selector & 0x10) != 0},
                {"enterEvidence", (selector & 0x20) != 0},
                {"hasMatrix", (selector & 0x40) != 0},
                {"theme", value}};
    }
    nlohmann::json payload = nlohmann::json::object();
    payload[target.main_key] = std::move(value);
    if (target.command == "carrying_rows") {
        payload["thresholdDb"] = static_cast<double>(selector & 0x0F) - 4.0;
    }
    if (target.command == "save_project") {
        payload["emitMarker"] = (selector & 0x10) != 0;
    }
    return payload;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::note_input(data, size);
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    const Target& target = kTargets[selector % std::size(kTargets)];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        // Not JSON: the text itself as a JSON string (invalid UTF-8 dropped).
        value = nlohmann::json::parse(
            nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore));
    }
    nlohmann::json payload =
        (selector & 0x80) != 0 ? wrapped(target, std::move(value), selector) : std::move(value);

    Harness& h = harness();
    if (target.command == "save_project" && payload.is_object()) {
        // The fuzzer never picks where a file goes.
        payload["path"] = h.config.file((selector & 0x40) != 0 ? "fuzz.achz" : "fuzz.ach");
    }
    int answers = 0;
    const bool handled = veltrane::dispatch_command(h.app, target.command, payload,
                                                    [&answers](veltrane::CommandResult result) {
                                                        ++answers;
                                                        if (result) {
                                                            (void)result->dump();
                                                        }
                                                    });
    if (!handled || answers != 1) {
        std::abort(); // each of these commands answers exactly once, before dispatch returns
    }
    return 0;
}
