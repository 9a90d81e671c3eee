#pragma once

// The permission set of the pages: which of the shell's own operations ("<service>:<operation>")
// a page may call. The program grants the shell's default core sets and the dialog service's
// message, open and save operations to the windows "main" and "help", for local pages only.
// The program's own commands (bare names) are never checked here.

#include "veltrane/expected.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veltrane {

struct ShellCaller {
    std::string_view window_label;
    bool local_page = false; // served from the embedded page table
};

// One entry of the resolved grant.
struct AllowedOperation {
    std::string_view name;                   // "<service>:<operation>"
    std::array<std::string_view, 2> windows; // exact labels, no wildcard
    bool local_only = true;
};

// Every allowed operation, sorted by name; nothing is denied explicitly.
std::span<const AllowedOperation> allowed_operations();

// The entry of `name`, or none when the set does not list it.
const AllowedOperation* find_allowed_operation(std::string_view name);

// Whether the set lets `caller` call `name`.
bool operation_permitted(const ShellCaller& caller, std::string_view name);

// How this shell answers an allowed operation: event subscription is the bridge's own; every
// other served operation reads the windows, the application or paths, or shows a dialog.
enum class OfferedOperation { EventListen, EventUnlisten, Served };

// The served operations other than event subscription, sorted by name. What is allowed and not
// listed here has no counterpart on this desktop or would change a window.
std::span<const std::string_view> served_operations();

std::optional<OfferedOperation> offered_operation(std::string_view name);

std::string operation_refused_text(std::string_view name);
std::string operation_unsupported_text(std::string_view name);

// The check in front of every shell operation: the operation to run, or the text the call is
// rejected with (a refusal when the set does not allow it to this caller; "not supported" when
// it is allowed but this shell does not offer it). A refused call never reaches an operation.
Expected<OfferedOperation, std::string> admit_shell_operation(const ShellCaller& caller,
                                                              std::string_view name);

} // namespace veltrane
