#pragma once

// What every command body gives: its JSON answer as written text, or the message text of its
// failure.

#include "commands/json_text.hpp"
#include "veltrane/expected.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace veltrane {

class CommandResult : public Expected<JsonText, std::string> {
public:
    using Expected<JsonText, std::string>::Expected;
    // A small answer built as a value tree is written at once; a value the JSON writer refuses
    // (a text that is not UTF-8) fails the call with the writer's message.
    CommandResult(const nlohmann::ordered_json& value) : Expected(written(value)) {}

private:
    static Expected<JsonText, std::string> written(const nlohmann::ordered_json& value) {
        try {
            return JsonText(value);
        } catch (const nlohmann::json::exception& error) {
            return unexpected(std::string(error.what()));
        }
    }
};

// The error of a command that ran out of memory; the program goes on.
inline constexpr std::string_view kOutOfMemoryText = "not enough memory to complete the command";

} // namespace veltrane
