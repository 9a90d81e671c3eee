#include "commands/permission_set.hpp"

#include <algorithm>

namespace veltrane {
namespace {

constexpr std::array<std::string_view, 2> kGrantedWindows{"help", "main"};

// The resolved grant: the default sets of the shell's core services (application, events,
// images, menus, paths, resources, tray, web views, windows) and the dialog service's message,
// open and save operations. Whatever changes a window or a web view is not among them.
constexpr std::array<std::string_view, 95> kAllowedNames{
    // application
    "app:bundle_type", "app:identifier", "app:name", "app:register_listener", "app:remove_listener",
    "app:shell_version", "app:supports_multiple_windows", "app:version",
    // dialogs
    "dialog:message", "dialog:open", "dialog:save",
    // events
    "event:emit", "event:emit_to", "event:listen", "event:unlisten",
    // images
    "image:from_bytes", "image:from_path", "image:new", "image:rgba", "image:size",
    // menus
    "menu:append", "menu:create_default", "menu:get", "menu:insert", "menu:is_checked",
    "menu:is_enabled", "menu:items", "menu:new", "menu:popup", "menu:prepend", "menu:remove",
    "menu:remove_at", "menu:set_accelerator", "menu:set_as_app_menu",
    "menu:set_as_help_menu_for_nsapp", "menu:set_as_window_menu",
    "menu:set_as_windows_menu_for_nsapp", "menu:set_checked", "menu:set_enabled", "menu:set_icon",
    "menu:set_text", "menu:text",
    // paths
    "path:basename", "path:dirname", "path:extname", "path:is_absolute", "path:join",
    "path:normalize", "path:resolve", "path:resolve_directory",
    // resources
    "resources:close",
    // tray
    "tray:get_by_id", "tray:new", "tray:remove_by_id", "tray:set_icon", "tray:set_icon_as_template",
    "tray:set_icon_with_as_template", "tray:set_menu", "tray:set_show_menu_on_left_click",
    "tray:set_temp_dir_path", "tray:set_title", "tray:set_tooltip", "tray:set_visible",
    // web views
    "webview:get_all_webviews", "webview:internal_toggle_devtools", "webview:webview_position",
    "webview:webview_size",
    // windows: reading only, and the internal maximise toggle
    "window:activity_name", "window:available_monitors", "window:current_monitor",
    "window:cursor_position", "window:get_all_windows", "window:inner_position",
    "window:inner_size", "window:internal_toggle_maximize", "window:is_always_on_top",
    "window:is_closable", "window:is_decorated", "window:is_enabled", "window:is_focused",
    "window:is_fullscreen", "window:is_maximizable", "window:is_maximized", "window:is_minimizable",
    "window:is_minimized", "window:is_resizable", "window:is_visible", "window:monitor_from_point",
    "window:outer_position", "window:outer_size", "window:primary_monitor", "window:scale_factor",
    "window:scene_identifier", "window:theme", "window:title"};

// The look-up below is a binary search: the table must stay sorted and free of repeats.
static_assert(std::ranges::adjacent_find(kAllowedNames, std::greater_equal<>()) ==
              kAllowedNames.end());

// What the shell serves besides event subscription: reads that change nothing, the pure path
// functions and the three dialogs. Left out: application listeners (a phone's back button),
// page-to-page events, images, menus and tray icons built from the page, the developer tools,
// a phone's activity and scene, and the maximise toggle, which changes the window.
constexpr std::array<std::string_view, 45> kServedNames{
    "app:bundle_type", "app:identifier", "app:name", "app:shell_version",
    "app:supports_multiple_windows", "app:version",
    // dialogs
    "dialog:message", "dialog:open", "dialog:save",
    // paths
    "path:basename", "path:dirname", "path:extname", "path:is_absolute", "path:join",
    "path:normalize", "path:resolve", "path:resolve_directory",
    // web views
    "webview:get_all_webviews", "webview:webview_position", "webview:webview_size",
    // windows
    "window:available_monitors", "window:current_monitor", "window:cursor_position",
    "window:get_all_windows", "window:inner_position", "window:inner_size",
    "window:is_always_on_top", "window:is_closable", "window:is_decorated", "window:is_enabled",
    "window:is_focused", "window:is_fullscreen", "window:is_maximizable", "window:is_maximized",
    "window:is_minimizable", "window:is_minimized", "window:is_resizable", "window:is_visible",
    "window:monitor_from_point", "window:outer_position", "window:outer_size",
    "window:primary_monitor", "window:scale_factor", "window:theme", "window:title"};

static_assert(std::ranges::adjacent_find(kServedNames, std::greater_equal<>()) ==
              kServedNames.end());
static_assert(std::ranges::all_of(kServedNames, [](std::string_view name) {
    return std::ranges::binary_search(kAllowedNames, name);
}));

constexpr std::array<AllowedOperation, kAllowedNames.size()> resolve_grant() {
    std::array<AllowedOperation, kAllowedNames.size()> entries{};
    for (std::size_t i = 0; i < kAllowedNames.size(); ++i) {
        entries[i] = AllowedOperation{kAllowedNames[i], kGrantedWindows, true};
    }
    return entries;
}

constexpr auto kAllowedOperations = resolve_grant();

} // namespace

std::span<const AllowedOperation> allowed_operations() {
    return kAllowedOperations;
}

const AllowedOperation* find_allowed_operation(std::string_view name) {
    const auto it =
        std::ranges::lower_bound(kAllowedOperations, name, std::less<>(), &AllowedOperation::name);
    return it != kAllowedOperations.end() && it->name == name ? &*it : nullptr;
}

bool operation_permitted(const ShellCaller& caller, std::string_view name) {
    const AllowedOperation* entry = find_allowed_operation(name);
    if (entry == nullptr || (entry->local_only && !caller.local_page)) {
        return false;
    }
    return std::ranges::find(entry->windows, caller.window_label) != entry->windows.end();
}

std::span<const std::string_view> served_operations() {
    return kServedNames;
}

std::optional<OfferedOperation> offered_operation(std::string_view name) {
    if (name == "event:listen") {
        return OfferedOperation::EventListen;
    }
    if (name == "event:unlisten") {
        return OfferedOperation::EventUnlisten;
    }
    if (std::ranges::binary_search(kServedNames, name)) {
        return OfferedOperation::Served;
    }
    return std::nullopt;
}

std::string operation_refused_text(std::string_view name) {
    return std::string(name) + " not allowed";
}

std::string operation_unsupported_text(std::string_view name) {
    return std::string(name) + " is allowed but not supported by this program";
}

Expected<OfferedOperation, std::string> admit_shell_operation(const ShellCaller& caller,
                                                              std::string_view name) {
    if (!operation_permitted(caller, name)) {
        return unexpected(operation_refused_text(name));
    }
    if (auto offered = offered_operation(name)) {
        return *offered;
    }
    return unexpected(operation_unsupported_text(name));
}

} // namespace veltrane
