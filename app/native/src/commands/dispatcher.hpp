#pragma once

// The single entry point of the page's calls: picks one of the 20 commands by name, reads its
// arguments by key and answers through the responder.

#include "commands/app_state.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// What a call of a command says about the file its page's document comes from.
enum class DocumentSource {
    Unrelated,  // nothing
    Untitled,   // once it has succeeded: the document has no file (a new project, the example)
    Loaded,     // once it has succeeded: the file at "path" was read for the page
    Saved,      // once it has succeeded: the document was written to "path"
    Remembered, // as soon as it is made: the page has rendered or written the file at "path"
};

// A call's DocumentSource with its "path" (empty for Untitled).
struct DocumentNote {
    DocumentSource source = DocumentSource::Unrelated;
    std::string path;
};

// Told of a call that says something of its document's file, before its command runs; gives the
// responder the command answers through instead of `respond`, which it must answer in turn.
using DocumentNoter = std::function<Responder(const DocumentNote& note, Responder respond)>;

// Handles `command` and answers it through `respond` (at once, or when its dialog closes).
// Returns false, without calling `respond`, for a name that is none of the commands; the shell
// then answers with command_not_found_text. `note_document`, when given, is told what the call
// says of its document's file; a call whose "path" is no text says nothing (the command refuses
// it).
bool dispatch_command(App& app, std::string_view command, const nlohmann::json& payload,
                      Responder respond, const DocumentNoter& note_document = {});

std::string command_not_found_text(std::string_view command);

// The command whose first call marks the page ready: its boot has ended.
inline constexpr std::string_view kTakePendingOpenCommand = "take_pending_open";

// The 20 command names, in the order of the command list.
const std::vector<std::string_view>& command_names();

} // namespace veltrane
