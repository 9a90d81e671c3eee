#pragma once

// The shell's half of the page bridge, free of GTK: decoding a posted call, encoding its answer,
// the event subscriptions of one page and the script that delivers an event to them.

#include "commands/command_result.hpp"
#include "veltrane/expected.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The page-side function that runs a registered callback: window.<name>(number, value).
inline constexpr std::string_view kCallbackEntryName = "__veltraneCallback";

struct BridgeCall {
    std::string cmd;
    nlohmann::json payload; // an object for every call of the page; {} when left out
};

// Decodes the JSON text {"cmd": name, "payload": value}.
Expected<BridgeCall, std::string> parse_bridge_call(std::string_view message);

// {"ok": value} or {"err": message}. Takes the answer over, so that a large one is not copied;
// when memory runs out on the way, the answer is the out-of-memory error.
std::string encode_bridge_answer(CommandResult result);

// The bridge's error answer for a command that ran out of memory, ready to send.
inline constexpr std::string_view kOutOfMemoryAnswer =
    "{\"err\":\"not enough memory to complete the command\"}";

// A name with a service part ("event:listen") is one of the shell's own operations.
bool is_shell_operation(std::string_view cmd);

struct Subscription {
    std::string event;
    std::uint64_t id = 0;
    std::int64_t handler = 0; // the page's callback number
};

// The event subscriptions of one page, in the order they were made.
class SubscriptionList {
public:
    void add(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
    // Drops the subscription; false when none had that event name and id.
    bool remove(std::string_view event, std::uint64_t id);
    void clear() { subscriptions_.clear(); }
    // One script per subscription of `event`, in subscription order.
    std::vector<std::string> delivery_scripts(std::string_view event,
                                              const std::string& payload_json) const;

private:
    std::vector<Subscription> subscriptions_;
};

// The script that calls the page's callback `handler` with `value_json` (a JSON text).
std::string callback_script(std::int64_t handler, const std::string& value_json);

} // namespace veltrane
