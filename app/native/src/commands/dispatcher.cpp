#include "commands/dispatcher.hpp"

#include "commands/command_arguments.hpp"
#include "commands/dialogs.hpp"
#include "commands/example_project.hpp"
#include "commands/export.hpp"
#include "commands/json_form.hpp"
#include "commands/menu_state.hpp"
#include "commands/open_with.hpp"
#include "commands/project_files.hpp"
#include "commands/recent.hpp"
#include "commands/scoring.hpp"
#include "commands/window.hpp"

#include <array>
#include <exception>
#include <new>
#include <utility>

namespace veltrane {
namespace {

using Json = nlohmann::ordered_json;

// A command reads its arguments and answers through the responder, once.
using Handler = void (*)(App&, const CommandArguments&, Responder&);

// The answer of a command that ran to its end.
void answer(Responder& respond, CommandResult result) {
    respond(std::move(result));
}

CommandResult nothing(const Expected<void, std::string>& done) {
    if (!done) {
        return unexpected(done.error());
    }
    return Json(nullptr);
}

CommandResult text_list(Expected<std::vector<std::string>, std::string> list) {
    if (!list) {
        return unexpected(std::move(list).error());
    }
    return Json(std::move(list).value());
}

CommandResult project_answer(Expected<Project, std::string> project) {
    if (!project) {
        return unexpected(std::move(project).error());
    }
    return serialize_project(*project);
}

// Reads `value` out of an argument result, or answers its failure and leaves the handler.
#define VELTRANE_READ(name, expression)                                                            \
    auto name##_read = (expression);                                                               \
    if (!name##_read) {                                                                            \
        answer(respond, unexpected(std::move(name##_read).error()));                               \
        return;                                                                                    \
    }                                                                                              \
    auto name = std::move(name##_read).value()

void run_new_project(App&, const CommandArguments&, Responder& respond) {
    answer(respond, serialize_project(new_project()));
}

void run_example_project(App&, const CommandArguments&, Responder& respond) {
    answer(respond, project_answer(example_project()));
}

void run_load_project(App&, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(path, args.text("path"));
    answer(respond, respond_loaded_project(load_project(path)));
}

void run_save_project(App&, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(path, args.text("path"));
    VELTRANE_READ(project, args.project("project"));
    VELTRANE_READ(emit_marker, args.flag("emitMarker"));
    answer(respond, nothing(save_project(path, project, emit_marker)));
}

void run_pick_open_path(App& app, const CommandArguments&, Responder& respond) {
    pick_open_path(app, std::move(respond));
}

void run_pick_save_path(App& app, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(suggested, args.optional_text("suggested"));
    pick_save_path(app, suggested, std::move(respond));
}

void run_confirm_discard(App& app, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(message, args.text("message"));
    confirm_discard(app, std::move(message), std::move(respond));
}

void run_score_matrix(App&, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(matrix, args.matrix("matrix"));
    answer(respond, score_matrix(matrix));
}

void run_carrying_rows(App&, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(matrix, args.matrix("matrix"));
    VELTRANE_READ(threshold, args.number("thresholdDb"));
    answer(respond, respond_carrying_result(carrying_rows(matrix, threshold)));
}

void run_set_menu_state(App& app, const CommandArguments& args, Responder& respond) {
    SetMenuStateArgs state;
    VELTRANE_READ(scheme, args.text("scheme"));
    VELTRANE_READ(legacy_weighted, args.flag("legacyWeighted"));
    VELTRANE_READ(enter_evidence, args.flag("enterEvidence"));
    VELTRANE_READ(has_matrix, args.flag("hasMatrix"));
    VELTRANE_READ(theme, args.text("theme"));
    state.scheme = std::move(scheme);
    state.legacyWeighted = legacy_weighted;
    state.enterEvidence = enter_evidence;
    state.hasMatrix = has_matrix;
    state.theme = std::move(theme);
    answer(respond, nothing(set_menu_state(app, state)));
}

void run_set_unsaved(App& app, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(unsaved, args.flag("unsaved"));
    set_unsaved(app.state.unsaved, unsaved);
    answer(respond, Json(nullptr));
}

void run_recent_files(App& app, const CommandArguments&, Responder& respond) {
    answer(respond, text_list(recent_files(app.state.settings)));
}

void run_remember_recent(App& app, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(path, args.text("path"));
    answer(respond, text_list(remember_recent(app, path)));
}

void run_forget_recent(App& app, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(path, args.text("path"));
    answer(respond, text_list(forget_recent(app, path)));
}

void run_take_pending_open(App& app, const CommandArguments&, Responder& respond) {
    std::optional<std::string> path = take_pending_open(app.state.pending_open);
    answer(respond, path ? Json(std::move(*path)) : Json(nullptr));
}

void run_pick_export_path(App& app, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(suggested, args.text("suggested"));
    VELTRANE_READ(kind_value, args.value("kind"));
    std::optional<ExportKind> kind;
    if (kind_value->is_string()) {
        kind = export_kind_from_text(kind_value->get_ref<const std::string&>());
    }
    if (!kind) {
        std::string detail =
            kind_value->is_string()
                ? "unknown variant " +
                      kind_value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                      ", expected one of \"csv\", \"html\""
                : CommandArguments::type_mismatch(*kind_value, "\"csv\" or \"html\"");
        answer(respond, unexpected(args.invalid("kind", detail)));
        return;
    }
    pick_export_path(app, suggested, *kind, std::move(respond));
}

void run_write_text_file(App&, const CommandArguments& args, Responder& respond) {
    VELTRANE_READ(path, args.text("path"));
    VELTRANE_READ(contents, args.text("contents"));
    answer(respond, nothing(write_text_file(path, contents)));
}

void run_print_page(App& app, const CommandArguments&, Responder& respond) {
    answer(respond, nothing(print_page(app)));
}

void run_show_help(App& app, const CommandArguments&, Responder& respond) {
    answer(respond, nothing(show_help(app)));
}

void run_exit_app(App& app, const CommandArguments&, Responder& respond) {
    exit_app(app);
    answer(respond, Json(nullptr));
}

#undef VELTRANE_READ

// The responder of one call, answering once: a body that throws after answering cannot answer
// again.
struct AnswerOnce {
    Responder respond;
    bool answered = false;

    void answer(CommandResult result) {
        if (!answered) {
            answered = true;
            respond(std::move(result));
        }
    }
};

// Answers the out-of-memory error; should even that fail, the shell answers the call that was
// left without an answer.
void answer_out_of_memory(Responder& respond) noexcept {
    try {
        respond(unexpected(std::string(kOutOfMemoryText)));
    } catch (...) {
    }
}

struct CommandEntry {
    std::string_view name;
    Handler handler;
    DocumentSource document = DocumentSource::Unrelated;
};

constexpr std::array<CommandEntry, 20> kCommands{{
    {"new_project", run_new_project, DocumentSource::Untitled},
    {"example_project", run_example_project, DocumentSource::Untitled},
    {"load_project", run_load_project, DocumentSource::Loaded},
    {"save_project", run_save_project, DocumentSource::Saved},
    {"pick_open_path", run_pick_open_path},
    {"pick_save_path", run_pick_save_path},
    {"confirm_discard", run_confirm_discard},
    {"score_matrix", run_score_matrix},
    {"carrying_rows", run_carrying_rows},
    {"set_menu_state", run_set_menu_state},
    {"set_unsaved", run_set_unsaved},
    {"recent_files", run_recent_files},
    {"remember_recent", run_remember_recent, DocumentSource::Remembered},
    {"forget_recent", run_forget_recent},
    {kTakePendingOpenCommand, run_take_pending_open},
    {"pick_export_path", run_pick_export_path},
    {"write_text_file", run_write_text_file},
    {"print_page", run_print_page},
    {"show_help", run_show_help},
    {"exit_app", run_exit_app},
}};

// The responder of a call whose command tells of its document's file, from `note`.
Responder noted(const CommandEntry& entry, const nlohmann::json& payload, const DocumentNoter& note,
                Responder respond) {
    DocumentNote document{entry.document, {}};
    if (entry.document != DocumentSource::Untitled) {
        auto path = CommandArguments(entry.name, payload).text("path");
        if (!path) {
            return respond;
        }
        document.path = std::move(path).value();
    }
    return note(document, std::move(respond));
}

} // namespace

bool dispatch_command(App& app, std::string_view command, const nlohmann::json& payload,
                      Responder respond, const DocumentNoter& note_document) {
    const CommandEntry* entry = nullptr;
    for (const CommandEntry& candidate : kCommands) {
        if (candidate.name == command) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return false;
    }
    if (note_document && entry->document != DocumentSource::Unrelated) {
        respond = noted(*entry, payload, note_document, std::move(respond));
    }
    // Whatever a body throws, allocation failures included, is answered as the command's error
    // and goes no further: above the dispatcher are the shell's callbacks, which nothing may
    // leave. The responder is first put where no failure can lose it.
    std::shared_ptr<AnswerOnce> once;
    try {
        once = std::make_shared<AnswerOnce>();
    } catch (...) {
        answer_out_of_memory(respond);
        return true;
    }
    once->respond = std::move(respond);
    try {
        Responder answer_once = [once](CommandResult result) { once->answer(std::move(result)); };
        try {
            entry->handler(app, CommandArguments(entry->name, payload), answer_once);
        } catch (const std::bad_alloc&) {
            once->answer(unexpected(std::string(kOutOfMemoryText)));
        } catch (const std::exception& error) {
            once->answer(unexpected(std::string(error.what())));
        }
    } catch (...) {
        if (!once->answered) {
            answer_out_of_memory(once->respond);
        }
    }
    return true;
}

std::string command_not_found_text(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

const std::vector<std::string_view>& command_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const CommandEntry& entry : kCommands) {
            all.push_back(entry.name);
        }
        return all;
    }();
    return names;
}

} // namespace veltrane
