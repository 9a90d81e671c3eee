/*
 * Runs the Edit menu's commands in a web view and cuts the view's context menu down to its editing
 * items. The two paths share nothing but the view. A command is looked up by name and sent to
 * WebKit at once, while the menu filter is connected a single time and then runs on every
 * "context-menu" signal, before the menu appears.
 */
#include "shell/edit_commands.hpp"

namespace veltrane {

namespace {

// An allow-list: an action not named here, a custom item's included, falls to the default and
// leaves the menu.
bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        return true;
    default:
        return false;
    }
}

gboolean keep_editing_items(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                            WebKitHitTestResult*, gpointer) {
    // Works on a copy of the list, because each removal changes the menu's own list during the
    // walk. The copy is shallow, so freeing it leaves the items alone.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    // Starting as true drops a leading separator. Back, separator, Cut, separator, Reload,
    // separator, Copy, separator becomes Cut, separator, Copy, separator: a removed item leaves
    // the flag as it was, so the separator after Reload goes too.
    bool after_separator = true;
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator ? after_separator
                      : !is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        after_separator = separator;
    }
    g_list_free(items);
    // The loop leaves no two separators in a row, so one removal at the end is enough.
    WebKitContextMenuItem* last = webkit_context_menu_last(menu);
    if (last != nullptr && webkit_context_menu_item_is_separator(last)) {
        webkit_context_menu_remove(menu, last);
    }
    // TRUE tells WebKit not to show the menu, FALSE lets it appear with what is left.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

const char* editing_command(PredefinedItem item) {
    switch (item) {
    case PredefinedItem::Undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedItem::Redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    case PredefinedItem::Cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedItem::Copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedItem::Paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedItem::SelectAll:
        return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    }
    return WEBKIT_EDITING_COMMAND_UNDO;
}

} // namespace

void run_edit_command(WebKitWebView* view, PredefinedItem item) {
    webkit_web_view_execute_editing_command(view, editing_command(item));
}

void keep_only_editing_items(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(keep_editing_items), nullptr);
}

} // namespace veltrane
