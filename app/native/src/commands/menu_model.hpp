#pragma once

// The native menu bar as data, the ids of its changing items, and the Open Recent entries.

#include "commands/app_state.hpp"
#include "commands/desktop.hpp"
#include "veltrane/expected.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class MenuItemKind { Plain, Check, Submenu, Separator, Predefined };
enum class PredefinedItem { Undo, Redo, Cut, Copy, Paste, SelectAll };

// One entry of the menu bar. Labels are UTF-8; accelerators use "CmdOrCtrl+Shift+S" notation
// (CmdOrCtrl is Control here); empty means none.
struct MenuItemDefinition {
    MenuItemKind kind = MenuItemKind::Plain;
    std::string_view id;
    std::string_view label;
    std::string_view accelerator;
    bool enabled = true;
    bool checked = false;
    PredefinedItem predefined = PredefinedItem::Undo; // kind Predefined only
    bool open_recent = false;                         // the Open Recent submenu
    std::vector<MenuItemDefinition> children;         // kind Submenu only
};

struct TopMenuSpec {
    std::string_view label;
    std::vector<MenuItemDefinition> items;
};

// File, Edit, View, Matrix, Help with every item and its initial state.
const std::vector<TopMenuSpec>& menu_bar_table();

// Ids of the items whose state changes at run time.
namespace menu_id {
inline constexpr std::string_view kColourSchemeSafe = "colour-scheme:safe";
inline constexpr std::string_view kColourSchemeBlueYellow = "colour-scheme:blue-yellow";
inline constexpr std::string_view kColourSchemeRedGreen = "colour-scheme:red-green";
inline constexpr std::string_view kAppearanceSystem = "appearance:system";
inline constexpr std::string_view kAppearanceLight = "appearance:light";
inline constexpr std::string_view kAppearanceDark = "appearance:dark";
inline constexpr std::string_view kLegacyWeighted = "toggle-legacy-weighted";
inline constexpr std::string_view kEnterEvidence = "enter-evidence";
inline constexpr std::string_view kAddHypothesis = "add-hypothesis";
inline constexpr std::string_view kAddEvidence = "add-evidence";
inline constexpr std::string_view kDuplicateMatrix = "duplicate-matrix";
inline constexpr std::string_view kCarryingRows = "carrying-rows";
inline constexpr std::string_view kPrint = "print";
inline constexpr std::string_view kExportCsv = "export-csv";
inline constexpr std::string_view kExportHtml = "export-html";
inline constexpr std::string_view kNoRecent = "no-recent";
} // namespace menu_id

// File > Quit.
inline constexpr std::string_view kQuitItemId = "quit";

inline constexpr std::string_view OPEN_RECENT_PREFIX = "open-recent:";
inline constexpr std::string_view kNoRecentLabel = "No recent files";

// The display text of a menu facility failure.
std::string menu_error_text(const MenuError& error);

// The name shown for each path: its file name (both "\" and "/" separate components), or the
// whole path when it has none or when another entry has the same name.
std::vector<std::string> recent_menu_labels(const std::vector<std::string>& paths);

// What Open Recent holds for `paths`: one item per path, or the disabled placeholder.
std::vector<MenuEntry> recent_menu_entries(const std::vector<std::string>& paths);

// Refills Open Recent; succeeds without effect when the menu bar was never built.
Expected<void, std::string> rebuild_recent_menu(App& app, const std::vector<std::string>& paths);

} // namespace veltrane
