#pragma once

// The single entry point of the page's calls: picks one of the 20 commands by name, reads its
// arguments by key and answers through the responder.

#include "commands/app_state.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Handles `command` and answers it through `respond` (at once, or when its dialog closes).
// Returns false, without calling `respond`, for a name that is none of the commands; the shell
// then answers with command_not_found_text.
bool dispatch_command(App& app, std::string_view command, const nlohmann::json& payload,
                      Responder respond);

std::string command_not_found_text(std::string_view command);

// The command whose first call marks the page ready: its boot has ended.
inline constexpr std::string_view kTakePendingOpenCommand = "take_pending_open";

// The 20 command names, in the order of the command list.
const std::vector<std::string_view>& command_names();

} // namespace veltrane
