#pragma once

// One web view showing one of the program's pages, for as long as its window lives, with the
// page's half of the bridge.
//
// The page calls through the script message handler "ipc" with reply; every call is answered
// exactly once, with the command's answer, its error, or an error when nothing answered it, and
// never after the page that made it has died. A shell operation is checked against the
// permission set for the view's label and whether it shows one of the program's own pages; event
// subscriptions are the view's own, a served operation goes to the owner, and every other name
// to the commands. Events reach the page's subscriptions in order, each after the input the user
// made before it (`InputOrder`). The view never leaves the program's own origin, and its context
// menu only edits text.
//
// When the page's web process dies, its waiting calls, subscriptions and held input go with it.
// Unless the owner refuses, the page starts afresh a short grace later: by then a signal that
// also killed the web process has arrived, and the run it ends starts nothing again.

#include "commands/command_result.hpp"
#include "commands/desktop.hpp"
#include "shell/script_bridge.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace veltrane {

class InputOrder;
struct PageLife;
class PageView;

// Hands a call of the page of the window `label` to the program's commands; false when no command
// has that name (the responder is then still unanswered).
using CommandHandler = std::function<bool(const std::string& label, const std::string& name,
                                          const nlohmann::json& payload, Responder respond)>;

// What a page view leaves to the one that holds it.
class PageViewOwner {
public:
    // A shell operation the view admitted that is not its own: answer it through `respond`.
    virtual void serve_operation(PageView& view, const BridgeCall& call, Responder respond) = 0;
    // The page asked for the file handed over at start-up: its boot has laid it out.
    virtual void page_booted(PageView& view) = 0;
    // The page's web process died. Gives whether the page is to start again.
    virtual bool page_lost(PageView& view) = 0;
    // The grace after a loss is over. Gives whether the page starts again now.
    virtual bool page_restarting(PageView& view) = 0;
    // The page has been started again.
    virtual void page_restarted(PageView& view) = 0;

protected:
    ~PageViewOwner() = default;
};

class PageView {
public:
    // Opens the view in `context` and starts loading `page_uri`. `owner` and `commands` outlive
    // the view.
    PageView(PageViewOwner& owner, const CommandHandler& commands, std::string label,
             WebKitWebContext* context, std::string page_uri);
    ~PageView();
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    const std::string& label() const { return label_; }
    WebKitWebView* web_view() const { return view_; }

    // Hands `event` with its payload (a JSON text) to the page's subscriptions of that name, once
    // the page has handled the input made before it.
    void deliver(std::string_view event, const std::string& payload_json);
    // Windows::evaluate_script and call_async_script, in this view's page.
    void evaluate_script(const std::string& script, ScriptCompletion done);
    void call_async_script(const std::string& body, ScriptCompletion done);

private:
    void take_call(const std::string& message, Responder respond);
    void shell_operation(const BridgeCall& call, Responder& respond);
    void on_page_terminated();
    static gboolean on_restart_due(gpointer self);

    PageViewOwner& owner_;
    const CommandHandler& commands_;
    std::string label_;
    std::string page_uri_;
    WebKitWebView* view_ = nullptr;
    // The user's keys, clicks and menu actions, handed to the page in the order they were made.
    std::unique_ptr<InputOrder> input_;
    SubscriptionList subscriptions_;
    std::shared_ptr<PageLife> page_;
    guint restart_ = 0;
};

} // namespace veltrane
