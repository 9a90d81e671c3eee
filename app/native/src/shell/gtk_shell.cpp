#include "shell/gtk_shell.hpp"

#include "commands/dispatcher.hpp"
#include "commands/permission_set.hpp"
#include "shell/edit_commands.hpp"
#include "shell/input_order.hpp"
#include "shell/page_server.hpp"
#include "shell/shell_operations.hpp"
#include "shell/window_reveal.hpp"

namespace veltrane {

struct GtkShell::WindowOptions {
    std::string label;
    std::string page;
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool centred = false;
    bool kept_on_screen = false;
    bool with_menu = false;
    WindowTheme theme = WindowTheme::FollowSystem;

    // What a compiled-in window and one created at run time describe alike.
    template <class Definition> static WindowOptions sized(const Definition& definition) {
        WindowOptions options;
        options.label = definition.label;
        options.page = definition.page;
        options.title = definition.title;
        options.width = definition.width;
        options.height = definition.height;
        options.min_width = definition.min_width;
        options.min_height = definition.min_height;
        return options;
    }
};

// One life of a window's page: it ends when the page's web process dies, and the calls still
// waiting for their answers then have nobody to answer to.
struct PageLife {
    bool alive = true;
};

struct GtkShell::WebWindow {
    GtkShell* shell = nullptr;
    std::string label;
    std::string page_uri;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // The user's keys, clicks and menu actions, handed to the page in the order they were made.
    std::unique_ptr<InputOrder> input;
    SubscriptionList subscriptions;
    std::shared_ptr<PageLife> page = std::make_shared<PageLife>();
    // A window framed at start-up, until it is first shown.
    std::unique_ptr<WindowReveal> reveal;
    // The notice of a lost page standing over the window, until the user closes it.
    GtkWidget* notice = nullptr;
};

namespace {

// A page that never asks (its boot failed early) still gets its window, this long after the
// window was framed.
constexpr guint kRevealAtLatestMs = 5000;

// How long a page whose web process died waits before it starts again.
constexpr guint kRestartGraceMs = 250;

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

DesktopStatus no_window(std::string_view label) {
    return unexpected("no window with the label \"" + std::string(label) + "\"");
}

} // namespace

GtkShell::GtkShell(ShellHandlers handlers)
    : handlers_(std::move(handlers)),
      application_(ApplicationHooks{
          [this] { return start_up(); }, [this] { handlers_.setup(); },
          [this](const std::vector<std::string>& arguments, const std::string& cwd) {
              handlers_.second_launch(arguments, cwd);
          },
          [this](RunEvent& event) { handlers_.run_event(event); }}),
      menu_([this](const std::string& id) { handlers_.menu_event(id); },
            [this](PredefinedItem item) { edit_in_active_window(item); }) {}

GtkShell::~GtkShell() = default;

Expected<bool, std::string> GtkShell::build(const AppContext& context) {
    context_ = &context;
    return application_.build(context);
}

int GtkShell::run(const std::vector<std::string>& arguments) {
    return application_.run(arguments);
}

std::optional<std::string> GtkShell::start_up() {
    // The page's web process takes longest to start, so the declared windows' pages start
    // loading first, and the menu bar and the rest of the start-up happen meanwhile.
    server_ = std::make_unique<PageServer>(*context_);
    open_declared_views();
    const WindowIcon& icon = context_->default_icon;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 &system_prefers_dark_, nullptr);
    if (auto built = handlers_.build_menu(menu_); !built) {
        return built.error().message;
    }
    // Their pages have been loading since the start of this step.
    frame_declared_windows();
    return std::nullopt;
}

GtkShell::WindowOptions GtkShell::declared_options(const DeclaredWindow& declared) {
    WindowOptions options = WindowOptions::sized(declared);
    options.centred = declared.centred;
    options.kept_on_screen = declared.kept_on_screen;
    options.with_menu = declared.label == "main";
    return options;
}

void GtkShell::open_declared_views() {
    for (const auto& declared : context_->windows) {
        open_web_view(declared_options(declared));
    }
}

void GtkShell::frame_declared_windows() {
    for (const auto& declared : context_->windows) {
        if (WebWindow* window = find(declared.label)) {
            frame_web_view(*window, declared_options(declared), Showing::WhenPageReady);
        }
    }
}

GtkShell::WebWindow* GtkShell::create_web_window(const WindowOptions& options) {
    WebWindow* window = open_web_view(options);
    frame_web_view(*window, options, Showing::AtOnce);
    return window;
}

GtkShell::WebWindow* GtkShell::open_web_view(const WindowOptions& options) {
    auto record = std::make_unique<WebWindow>();
    WebWindow* window = record.get();
    window->shell = this;
    window->label = options.label;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::ipc",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                         // No exception may leave a GTK callback: a call that fails on the
                         // way (memory running out, say) is answered with its error.
                         auto* target = static_cast<WebWindow*>(data);
                         std::shared_ptr<PendingReply> pending;
                         try {
                             pending = std::make_shared<PendingReply>(
                                 reply, jsc_value_get_context(message), target->page);
                             target->shell->handle_call(*target, message_text(message),
                                                        make_responder(pending));
                         } catch (...) {
                             if (pending == nullptr) {
                                 return FALSE; // nothing kept the reply: WebKit rejects the call
                             }
                             pending->answer_out_of_memory();
                         }
                         return TRUE;
                     }),
                     window);
    window->view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", server_->web_context(),
                                     "user-content-manager", content, nullptr));
    g_object_unref(content);
    window->input = std::make_unique<InputOrder>(window->view);
    g_signal_connect(window->view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // A new document has subscribed to nothing yet.
                         if (event == WEBKIT_LOAD_STARTED) {
                             static_cast<WebWindow*>(data)->subscriptions.clear();
                         }
                     }),
                     window);
    // The pages never leave the program's own origin: a link, a dropped file or a new window
    // to anywhere else would replace the page, and with it the open document.
    g_signal_connect(window->view, "decide-policy",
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
        window->view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
            auto* target = static_cast<WebWindow*>(data);
            target->shell->on_page_terminated(*target);
        }),
        window);
    keep_only_editing_items(window->view);
    windows_[options.label] = std::move(record);
    window->page_uri = page_address(options.page);
    webkit_web_view_load_uri(window->view, window->page_uri.c_str());
    return window;
}

void GtkShell::frame_web_view(WebWindow& record, const WindowOptions& options, Showing showing) {
    WebWindow* window = &record;
    window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window->window), options.title.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    int menu_height = 0;
    if (options.with_menu && menu_.menu_bar() != nullptr) {
        gtk_box_pack_start(GTK_BOX(box), menu_.menu_bar(), FALSE, FALSE, 0);
        gtk_window_add_accel_group(GTK_WINDOW(window->window), menu_.accelerators());
        gtk_widget_get_preferred_height(menu_.menu_bar(), nullptr, &menu_height);
    }
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(window->view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window->window), box);
    gtk_widget_set_size_request(GTK_WIDGET(window->view), options.min_width, options.min_height);

    int width = options.width;
    int height = options.height + menu_height;
    if (options.kept_on_screen) {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        if (monitor != nullptr) {
            GdkRectangle area;
            gdk_monitor_get_workarea(monitor, &area);
            width = std::min(width, area.width);
            height = std::min(height, area.height);
        }
    }
    gtk_window_set_default_size(GTK_WINDOW(window->window), width, height);
    if (options.centred) {
        gtk_window_set_position(GTK_WINDOW(window->window), GTK_WIN_POS_CENTER);
    }
    g_signal_connect(window->window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* target = static_cast<WebWindow*>(data);
                         WindowEvent event{WindowEventKind::CloseRequested};
                         target->shell->handlers_.window_event(target->label, event);
                         return event.close_prevented ? TRUE : FALSE;
                     }),
                     window);
    g_signal_connect(window->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* target = static_cast<WebWindow*>(data);
                         GtkShell* shell = target->shell;
                         const std::string label = target->label;
                         if (target->label == "main" && shell->menu_.menu_bar() != nullptr) {
                             // The menu bar outlives the window that shows it.
                             gtk_container_remove(
                                 GTK_CONTAINER(gtk_widget_get_parent(shell->menu_.menu_bar())),
                                 shell->menu_.menu_bar());
                         }
                         WindowEvent event{WindowEventKind::Destroyed};
                         shell->handlers_.window_event(label, event);
                         shell->windows_.erase(label);
                     }),
                     window);
    gtk_application_add_window(application_.gtk_application(), GTK_WINDOW(window->window));
    set_theme(options.label, options.theme);
    if (showing == Showing::WhenPageReady) {
        gtk_widget_show_all(box);
        window->reveal = std::make_unique<WindowReveal>(window->window, kRevealAtLatestMs);
        return;
    }
    gtk_widget_show_all(window->window);
    gtk_window_present(GTK_WINDOW(window->window));
}

void GtkShell::on_page_terminated(WebWindow& window) {
    // Whatever the dead page was waiting for or listening to goes with it.
    window.page->alive = false;
    window.page = std::make_shared<PageLife>();
    window.subscriptions.clear();
    window.input->page_lost();
    if (application_.ending()) {
        return; // the run is ending: the page is not started again
    }
    std::optional<std::string> notice;
    if (handlers_.page_terminated) {
        notice = handlers_.page_terminated(window.label);
    }
    // A SIGINT or SIGTERM to the process group kills the web process too, and its death may be
    // seen before the signal is: the page starts again once the signal has had time to arrive
    // and the loop has nothing more urgent to do. Should the run end meanwhile, it does not.
    struct Restart {
        GtkShell* shell;
        std::string label;
        std::optional<std::string> notice;
    };
    g_timeout_add_full(
        G_PRIORITY_LOW, kRestartGraceMs,
        +[](gpointer data) -> gboolean {
            std::unique_ptr<Restart> restart(static_cast<Restart*>(data));
            restart->shell->restart_page(restart->label, std::move(restart->notice));
            return G_SOURCE_REMOVE;
        },
        new Restart{this, window.label, std::move(notice)}, nullptr);
}

void GtkShell::restart_page(const std::string& label, std::optional<std::string> notice) {
    WebWindow* window = find(label);
    if (window == nullptr || application_.ending()) {
        return;
    }
    // The notice needs its window on screen; the page will not say it is ready now.
    if (window->reveal) {
        window->reveal->reveal();
    }
    // A frozen last frame would look like a working page: start the page afresh.
    webkit_web_view_load_uri(window->view, window->page_uri.c_str());
    window->input->page_started();
    if (notice) {
        show_notice(*window, *notice);
    }
}

void GtkShell::show_notice(WebWindow& window, const std::string& text) {
    // One notice at a time: a page lost again before the user has closed the notice adds
    // nothing to tell, and a page that keeps dying would otherwise pile them up.
    if (window.notice != nullptr) {
        gtk_window_present(GTK_WINDOW(window.notice));
        return;
    }
    // Over its window but not modal: the window stays usable, and closable, behind it.
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window.window), GTK_DIALOG_DESTROY_WITH_PARENT,
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), context_->package.product_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    // Found again by label: the notice is destroyed with its window, after the window's record.
    struct NoticeOf {
        GtkShell* shell;
        std::string label;
    };
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget* closed, gpointer data) {
            const auto* of = static_cast<NoticeOf*>(data);
            WebWindow* owner = of->shell->find(of->label);
            if (owner != nullptr && owner->notice == closed) {
                owner->notice = nullptr;
            }
        }),
        new NoticeOf{this, window.label},
        +[](gpointer data, GClosure*) { delete static_cast<NoticeOf*>(data); }, GConnectFlags{});
    window.notice = dialog;
    gtk_widget_show_all(dialog);
}

void GtkShell::handle_call(WebWindow& window, const std::string& message, Responder respond) {
    auto call = parse_bridge_call(message);
    if (!call) {
        respond(unexpected(call.error()));
        return;
    }
    // The main page asks for the file handed over at start-up once its boot has laid it out:
    // from then on its window has its picture to show.
    if (call->cmd == kTakePendingOpenCommand && window.reveal) {
        window.reveal->reveal();
    }
    if (is_shell_operation(call->cmd)) {
        shell_operation(window, *call, respond);
        return;
    }
    // The dispatcher leaves the responder unanswered when it knows no such command.
    Responder kept = respond;
    if (!handlers_.dispatch(window.label, call->cmd, call->payload, std::move(respond))) {
        kept(unexpected("command " + call->cmd + " not found"));
    }
}

void GtkShell::shell_operation(WebWindow& window, const BridgeCall& call, Responder& respond) {
    const gchar* uri = webkit_web_view_get_uri(window.view);
    const bool local = uri != nullptr && is_page_uri(uri);
    auto admitted = admit_shell_operation(ShellCaller{window.label, local}, call.cmd);
    if (!admitted) {
        respond(unexpected(std::move(admitted).error()));
        return;
    }
    if (*admitted == OfferedOperation::Served) {
        std::vector<ShellWindow> open;
        for (const auto& [label, record] : windows_) {
            open.push_back(ShellWindow{label, GTK_WINDOW(record->window), record->view});
        }
        serve_shell_operation(
            ShellOperationCall{call.cmd, call.payload, window.label, std::move(open), *context_},
            std::move(respond));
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
        const std::uint64_t id = next_subscription_++;
        window.subscriptions.add(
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
        window.subscriptions.remove(event->get<std::string>(), id->get<std::uint64_t>());
        respond(nlohmann::ordered_json());
        return;
    }
    case OfferedOperation::Served:
        return; // answered above
    }
}

GtkShell::WebWindow* GtkShell::find(std::string_view label) const {
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkShell::exists(std::string_view label) const {
    return find(label) != nullptr;
}

std::vector<std::string> GtkShell::labels() const {
    std::vector<std::string> all;
    for (const auto& entry : windows_) {
        all.push_back(entry.first);
    }
    return all;
}

DesktopStatus GtkShell::unminimise(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    gtk_window_deiconify(GTK_WINDOW(window->window));
    return {};
}

DesktopStatus GtkShell::show(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    gtk_widget_show(window->window);
    return {};
}

DesktopStatus GtkShell::focus(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    gtk_window_present_with_time(GTK_WINDOW(window->window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
    return {};
}

DesktopStatus GtkShell::set_theme(std::string_view label, WindowTheme theme) {
    if (find(label) == nullptr) {
        return no_window(label);
    }
    // GTK 3 keeps the dark variant per application, and every window of the program always
    // carries the same theme, so the one setting serves each window.
    const gboolean dark = theme == WindowTheme::Dark    ? TRUE
                          : theme == WindowTheme::Light ? FALSE
                                                        : system_prefers_dark_;
    // Setting it reloads the whole theme and restyles every window even when the value stays the
    // same, which holds the UI thread for tens of milliseconds; the page's every menu-state call
    // passes through here, its first one while the page is still booting.
    GtkSettings* settings = gtk_settings_get_default();
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (current != dark) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
    return {};
}

DesktopStatus GtkShell::create_window(const WindowDefinition& definition) {
    if (find(definition.label) != nullptr) {
        return unexpected("a window with the label \"" + definition.label + "\" already exists");
    }
    if (server_ == nullptr) {
        return unexpected(std::string("the application is not running"));
    }
    WindowOptions options = WindowOptions::sized(definition);
    options.theme = definition.theme;
    create_web_window(options);
    return {};
}

DesktopStatus GtkShell::evaluate_script(std::string_view label, std::string script,
                                        ScriptCompletion done) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    auto* completion = done ? new ScriptCompletion(std::move(done)) : nullptr;
    webkit_web_view_evaluate_javascript(
        window->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
        nullptr,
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
    return {};
}

DesktopStatus GtkShell::call_async_script(std::string_view label, std::string body,
                                          ScriptCompletion done) {
    WebWindow* window = find(label);
    if (window == nullptr) {
        return no_window(label);
    }
    // The page's life is kept with the call: an answer that comes after its death counts as none.
    struct Call {
        ScriptCompletion done;
        std::shared_ptr<const PageLife> page;
    };
    webkit_web_view_call_async_javascript_function(
        window->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
        nullptr,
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
        new Call{std::move(done), window->page});
    return {};
}

DesktopStatus GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
    std::string payload_json;
    try {
        payload_json = payload.dump();
    } catch (const nlohmann::json::exception& failure) {
        return unexpected(std::string(failure.what()));
    }
    std::vector<WebWindow*> targets;
    if (WebWindow* main = find("main")) {
        targets.push_back(main);
    } else {
        for (const auto& entry : windows_) {
            targets.push_back(entry.second.get());
        }
    }
    for (WebWindow* target : targets) {
        // A menu action comes after the keys typed before it: a save keeps the text just typed.
        target->input->after_input([target, event = std::string(event), payload_json] {
            for (const auto& script : target->subscriptions.delivery_scripts(event, payload_json)) {
                webkit_web_view_evaluate_javascript(target->view, script.c_str(),
                                                    static_cast<gssize>(script.size()), nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
            }
        });
    }
    return {};
}

void GtkShell::exit(int code) {
    application_.request_exit(code);
}

void GtkShell::edit_in_active_window(PredefinedItem item) {
    GtkWindow* active = gtk_application_get_active_window(application_.gtk_application());
    for (const auto& entry : windows_) {
        if (GTK_WINDOW(entry.second->window) == active) {
            run_edit_command(entry.second->view, item);
        }
    }
}

} // namespace veltrane
