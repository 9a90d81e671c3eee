#pragma once

// The native menu bar on GTK: built once from the menu table, shown in the main window, with
// the run-time changes (check marks, enabled flags, Open Recent) made through MenuFacility. An
// open menu takes the keys the user presses, never one handed back late by the web view.

#include "commands/desktop.hpp"
#include "commands/menu_model.hpp"

#include <functional>
#include <gtk/gtk.h>
#include <map>
#include <string>

namespace veltrane {

class GtkMenuBarFacility final : public MenuFacility {
public:
    // `on_click` gets the id of every program item the user chooses; `on_edit` gets the
    // standard editing command of an Edit item.
    GtkMenuBarFacility(std::function<void(const std::string&)> on_click,
                       std::function<void(PredefinedItem)> on_edit);
    ~GtkMenuBarFacility() override;
    GtkMenuBarFacility(const GtkMenuBarFacility&) = delete;
    GtkMenuBarFacility& operator=(const GtkMenuBarFacility&) = delete;

    // Creates every menu of `table`; the menu facility's error on failure.
    MenuStatus build(const std::vector<TopMenuSpec>& table);

    GtkWidget* menu_bar() const { return menu_bar_; }
    GtkAccelGroup* accelerators() const { return accelerators_; }

    MenuStatus set_checked(std::string_view id, bool checked) override;
    MenuStatus set_enabled(std::string_view id, bool enabled) override;
    MenuStatus replace_open_recent(const std::vector<MenuEntry>& entries) override;

    // The current (label, enabled) of the Open Recent children, and an item's state, for checks.
    std::vector<MenuEntry> open_recent_entries() const;

private:
    struct Item;
    Expected<GtkWidget*, MenuError> create(const MenuItemDefinition& definition);
    GtkWidget* create_plain(const std::string& id, const std::string& label, bool enabled,
                            std::string_view accelerator, bool check, bool checked);
    void add_accelerator(GtkWidget* widget, const char* accelerator);
    // A new item for `widget`, kept for the bar's life, whose activation reaches the bar.
    Item* own(GtkWidget* widget);
    static void on_activate(GtkMenuItem* item, gpointer self);
    Item* find(std::string_view id);

    std::function<void(const std::string&)> on_click_;
    std::function<void(PredefinedItem)> on_edit_;
    GtkWidget* menu_bar_ = nullptr;
    GtkAccelGroup* accelerators_ = nullptr;
    GtkWidget* open_recent_ = nullptr; // the submenu's GtkMenu
    std::map<std::string, Item*, std::less<>> items_;
    std::vector<std::unique_ptr<Item>> owned_;
};

} // namespace veltrane
