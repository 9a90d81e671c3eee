#include "script_bridge.hpp"

#include <algorithm>
#include <new>

namespace veltrane {

Expected<BridgeCall, std::string> parse_bridge_call(std::string_view message) {
    nlohmann::json call = nlohmann::json::parse(message, nullptr, false);
    if (call.is_discarded() || !call.is_object()) {
        return unexpected(std::string("the bridge message is not a JSON object"));
    }
    const auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string()) {
        return unexpected(std::string("the bridge message names no command"));
    }
    BridgeCall decoded{cmd->get<std::string>(), nlohmann::json::object()};
    if (const auto payload = call.find("payload"); payload != call.end() && !payload->is_null()) {
        decoded.payload = std::move(*payload);
    }
    return decoded;
}

std::string encode_bridge_answer(CommandResult result) {
    // A failure text travels even when it is not UTF-8: the bad bytes become U+FFFD.
    const auto error_answer = [](const std::string& text) {
        return "{\"err\":" +
               nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
               "}";
    };
    try {
        if (!result) {
            return error_answer(result.error());
        }
        // In place: a large answer keeps room for the envelope, so it is not copied.
        std::string text = std::move(result).value().take();
        text.insert(0, "{\"ok\":");
        text.push_back('}');
        return text;
    } catch (const std::bad_alloc&) {
        return std::string(kOutOfMemoryAnswer);
    }
}

bool is_shell_operation(std::string_view cmd) {
    return cmd.find(':') != std::string_view::npos;
}

bool SubscriptionList::remove(std::string_view event, std::uint64_t id) {
    const auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                                 [&](const auto& s) { return s.event == event && s.id == id; });
    if (it == subscriptions_.end()) {
        return false;
    }
    subscriptions_.erase(it);
    return true;
}

std::vector<std::string> SubscriptionList::delivery_scripts(std::string_view event,
                                                            const std::string& payload_json) const {
    std::vector<std::string> scripts;
    for (const auto& subscription : subscriptions_) {
        if (subscription.event != event) {
            continue;
        }
        const std::string record = "{\"event\":" + nlohmann::json(subscription.event).dump() +
                                   ",\"id\":" + std::to_string(subscription.id) +
                                   ",\"payload\":" + payload_json + "}";
        scripts.push_back(callback_script(subscription.handler, record));
    }
    return scripts;
}

std::string callback_script(std::int64_t handler, const std::string& value_json) {
    // A JSON text is a valid script literal; the guard keeps a page without the bridge quiet.
    return "(function(){var f=window." + std::string(kCallbackEntryName) +
           ";if(typeof f==='function'){f(" + std::to_string(handler) + "," + value_json +
           ");}})();";
}

} // namespace veltrane
