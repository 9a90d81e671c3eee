#pragma once

// Text editing in a page's web view, from the two places the user asks for it: the Edit menu's
// standard items, run as the view's editing commands, and the view's own context menu, cut down
// to the items that edit or copy text. Every other item of that menu (back, forward, stop,
// reload, opening or saving links and media, inspecting) would navigate away from the page or
// start it afresh, and the open document would go with it.

#include "commands/menu_model.hpp"

#include <webkit2/webkit2.h>

namespace veltrane {

// Runs the editing command of `item` (undo, redo, cut, copy, paste, select all) in `view`.
void run_edit_command(WebKitWebView* view, PredefinedItem item);

// Has the context menu of `view` keep only its editing items, with no separator first, last or
// twice in a row; a menu left empty is not shown at all.
void keep_only_editing_items(WebKitWebView* view);

} // namespace veltrane
