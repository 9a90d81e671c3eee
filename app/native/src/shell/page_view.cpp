#include "shell/page_view.hpp"

#include "commands/dispatcher.hpp"
#include "commands/permission_set.hpp"
#include "shell/edit_commands.hpp"
#include "shell/input_order.hpp"
#include "shell/page_server.hpp"

namespace veltrane {

// One life of a view's page: it ends when the page's web process dies, and the calls still
// waiting for their answers then have nobody to answer to.
struct PageLife {
    bool alive = true;
};

namespace {

// How long a page whose web process died waits before it starts again.
constexpr guint kRestartGraceMs = 250;

// Subscription ids are unique in the whole run, across every view.
std::uint64_t next_subscription = 1;

// The reply of one page call, answered exactly once. A call that is never answered is
// rejected when its last responder goes away, so the page's promise always settles. The answer
// of a page that has died meanwhile is dropped.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context,
                 std::shared_ptr<const PageLife> page)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))), page_(std::move(page)) {}
    ~PendingReply() {
        if (!answered_) {
            try {
                answer(unexpected(std::string("the call ended without an answer")));
            } catch (...) {
                answer_out_of_memory();
            }
        }
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Never throws: it runs inside GTK callbacks, which no exception may leave.
    void answer(CommandResult result) noexcept {
        if (answered_) {
            return;
        }
        answered_ = true;
        try {
            send(encode_bridge_answer(std::move(result)).c_str());
        } catch (...) {
            send(kOutOfMemoryAnswer.data());
        }
    }

    void answer_out_of_memory() noexcept {
        if (!answered_) {
            answered_ = true;
            send(kOutOfMemoryAnswer.data());
        }
    }

private:
    void send(const char* text) noexcept {
        if (!page_->alive) {
            return;
        }
        JSCValue* value = jsc_value_new_string(context_, text);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::shared_ptr<const PageLife> page_;
    bool answered_ = false;
};

// Answers on the UI thread, whichever thread the command finishes on.
Responder make_responder(std::shared_ptr<PendingReply> pending) {
    return [pending](CommandResult result) {
        if (g_main_context_is_owner(g_main_context_default())) {
            pending->answer(std::move(result));
            return;
        }
        auto* job =
            new std::pair<std::shared_ptr<PendingReply>, CommandResult>(pending, std::move(result));
        g_main_context_invoke(
            nullptr,
            [](gpointer data) -> gboolean {
                std::unique_ptr<std::pair<std::shared_ptr<PendingReply>, CommandResult>> owned(
                    static_cast<std::pair<std::shared_ptr<PendingReply>, CommandResult>*>(data));
                owned->first->answer(std::move(owned->second));
                return G_SOURCE_REMOVE;
            },
            job);
    };
}

std::string message_text(JSCValue* message) {
    char* text =
        jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0);
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

// A script's outcome for its completion: an error when WebKit gives one or `gone` holds.
DesktopStatus script_outcome(JSCValue* value, GError* error, bool gone) {
    if (value != nullptr) {
        g_object_unref(value);
    }
    if (error != nullptr) {
        std::string text = error->message;
        g_error_free(error);
        return unexpected(std::move(text));
    }
    if (gone) {
        return unexpected(std::string("the page that ran the script is gone"));
    }
    return {};
}

} // namespace

PageView::PageView(PageViewOwner& owner, const CommandHandler& commands, std::string label,
                   WebKitWebContext* context, std::string page_uri)
    : owner_(owner), commands_(commands), label_(std::move(label)), page_uri_(std::move(page_uri)),
      page_(std::make_shared<PageLife>()) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::ipc",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                         // No exception may leave a GTK callback: a call that fails on the
                         // way (memory running out, say) is answered with its error.
                         auto* self = static_cast<PageView*>(data);
                         std::shared_ptr<PendingReply> pending;
                         try {
                             pending = std::make_shared<PendingReply>(
                                 reply, jsc_value_get_context(message), self->page_);
                             self->take_call(message_text(message), make_responder(pending));
                         } catch (...) {
                             if (pending == nullptr) {
                                 return FALSE; // nothing kept the reply: WebKit rejects the call
                             }
                             pending->answer_out_of_memory();
                         }
                         return TRUE;
                     }),
                     this);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content, nullptr));
    g_object_unref(content);
    input_ = std::make_unique<InputOrder>(view_);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // A new document has subscribed to nothing yet.
                         if (event == WEBKIT_LOAD_STARTED) {
                             static_cast<PageView*>(data)->subscriptions_.clear();
                         }
                     }),
                     this);
    // The pages never leave the program's own origin: a link, a dropped file or a new window
    // to anywhere else would replace the page, and with it the open document.
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) -> gboolean {
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                             return FALSE;
                         }
                         WebKitNavigationAction* action =
                             webkit_navigation_policy_decision_get_navigation_action(
                                 WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                         const gchar* uri = webkit_uri_request_get_uri(
                             webkit_navigation_action_get_request(action));
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                             is_page_uri(uri != nullptr ? uri : "")) {
                             return FALSE;
                         }
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
            static_cast<PageView*>(data)->on_page_terminated();
        }),
        this);
    keep_only_editing_items(view_);
    webkit_web_view_load_uri(view_, page_uri_.c_str());
}

PageView::~PageView() {
    if (restart_ != 0) {
        g_source_remove(restart_);
    }
    // The widget may outlive its view by a moment: nothing of it reaches this object any more.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
}

void PageView::take_call(const std::string& message, Responder respond) {
    auto call = parse_bridge_call(message);
    if (!call) {
        respond(unexpected(call.error()));
        return;
    }
    // The main page asks for the file handed over at start-up once its boot has laid it out:
    // from then on its window has its picture to show.
    if (call->cmd == kTakePendingOpenCommand) {
        owner_.page_booted(*this);
    }
    if (is_shell_operation(call->cmd)) {
        shell_operation(*call, respond);
        return;
    }
    // The dispatcher leaves the responder unanswered when it knows no such command.
    Responder kept = respond;
    if (!commands_(label_, call->cmd, call->payload, std::move(respond))) {
        kept(unexpected("command " + call->cmd + " not found"));
    }
}

void PageView::shell_operation(const BridgeCall& call, Responder& respond) {
    const gchar* uri = webkit_web_view_get_uri(view_);
    const bool local = uri != nullptr && is_page_uri(uri);
    auto admitted = admit_shell_operation(ShellCaller{label_, local}, call.cmd);
    if (!admitted) {
        respond(unexpected(std::move(admitted).error()));
        return;
    }
    if (*admitted == OfferedOperation::Served) {
        owner_.serve_operation(*this, call, std::move(respond));
        return;
    }
    const auto& payload = call.payload;
    const auto event = payload.is_object() ? payload.find("event") : payload.end();
    if (!payload.is_object() || event == payload.end() || !event->is_string()) {
        respond(unexpected(call.cmd + ": the argument \"event\" must be a text"));
        return;
    }
    switch (*admitted) {
    case OfferedOperation::EventListen: {
        const auto handler = payload.find("handler");
        if (handler == payload.end() || !handler->is_number_integer()) {
            respond(unexpected(call.cmd + ": the argument \"handler\" must be a callback number"));
            return;
        }
        const std::uint64_t id = next_subscription++;
        subscriptions_.add(
            Subscription{event->get<std::string>(), id, handler->get<std::int64_t>()});
        respond(nlohmann::ordered_json(id));
        return;
    }
    case OfferedOperation::EventUnlisten: {
        const auto id = payload.find("eventId");
        if (id == payload.end() || !id->is_number_unsigned()) {
            respond(unexpected(call.cmd + ": the argument \"eventId\" must be a subscription id"));
            return;
        }
        subscriptions_.remove(event->get<std::string>(), id->get<std::uint64_t>());
        respond(nlohmann::ordered_json());
        return;
    }
    case OfferedOperation::Served:
        return; // answered above
    }
}

void PageView::deliver(std::string_view event, const std::string& payload_json) {
    // A menu action comes after the keys typed before it: a save keeps the text just typed.
    input_->after_input([this, event = std::string(event), payload_json] {
        for (const auto& script : subscriptions_.delivery_scripts(event, payload_json)) {
            webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                                static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    });
}

void PageView::evaluate_script(const std::string& script, ScriptCompletion done) {
    auto* completion = done ? new ScriptCompletion(std::move(done)) : nullptr;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        completion == nullptr
            ? nullptr
            : +[](GObject* view, GAsyncResult* result, gpointer data) {
                  std::unique_ptr<ScriptCompletion> owned(static_cast<ScriptCompletion*>(data));
                  GError* error = nullptr;
                  JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                      WEBKIT_WEB_VIEW(view), result, &error);
                  (*owned)(script_outcome(value, error, false));
              },
        completion);
}

void PageView::call_async_script(const std::string& body, ScriptCompletion done) {
    // The page's life is kept with the call: an answer that comes after its death counts as none.
    struct Call {
        ScriptCompletion done;
        std::shared_ptr<const PageLife> page;
    };
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(view), result, &error);
            DesktopStatus outcome = script_outcome(value, error, !call->page->alive);
            if (call->done) {
                call->done(std::move(outcome));
            }
        },
        new Call{std::move(done), page_});
}

void PageView::on_page_terminated() {
    // Whatever the dead page was waiting for or listening to goes with it.
    page_->alive = false;
    page_ = std::make_shared<PageLife>();
    subscriptions_.clear();
    input_->page_lost();
    if (!owner_.page_lost(*this)) {
        return;
    }
    // A SIGINT or SIGTERM to the process group kills the web process too, and its death may be
    // seen before the signal is: the page starts again once the signal has had time to arrive
    // and the loop has nothing more urgent to do. Should the run end meanwhile, it does not.
    if (restart_ != 0) {
        g_source_remove(restart_);
    }
    restart_ = g_timeout_add_full(G_PRIORITY_LOW, kRestartGraceMs, on_restart_due, this, nullptr);
}

gboolean PageView::on_restart_due(gpointer data) {
    auto* self = static_cast<PageView*>(data);
    self->restart_ = 0;
    if (!self->owner_.page_restarting(*self)) {
        return G_SOURCE_REMOVE;
    }
    // A frozen last frame would look like a working page: start the page afresh.
    webkit_web_view_load_uri(self->view_, self->page_uri_.c_str());
    self->input_->page_started();
    self->owner_.page_restarted(*self);
    return G_SOURCE_REMOVE;
}

} // namespace veltrane
