#pragma once

// The shell's own operations that GTK answers directly and that change nothing: reads of the
// windows, their web views and the application, the path service, and the dialog service's
// message, open and save. Sizes and positions are in physical pixels, as the pages expect.

#include "commands/desktop.hpp"
#include "config/app_config.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

namespace veltrane {

struct ShellWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
};

struct ShellOperationCall {
    std::string_view operation; // one of served_operations()
    const nlohmann::json& payload;
    std::string_view caller; // the calling window's label
    std::vector<ShellWindow> windows;
    const AppContext& context;
};

// Answers the call; the dialogs answer once they close. An operation outside the served list
// is answered with the not-supported text.
void serve_shell_operation(const ShellOperationCall& call, Responder respond);

} // namespace veltrane
