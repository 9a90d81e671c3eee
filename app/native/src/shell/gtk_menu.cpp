/*
 * Builds a GTK menu bar from a table of definitions and reports what the user picks through two
 * callbacks, one taking an item's id and one taking a predefined editing item. Each item that can
 * be picked has a heap record, owned by owned_ and passed to its signal handler; items_ maps ids
 * to the same records without owning them, so an id has to leave items_ before its record is
 * freed. build comes first, since it makes the accelerator group and finds the Open Recent submenu
 * that is refilled later. Menus also pass on keys that did not come straight from the display.
 */
#include "gtk_menu.hpp"

#include "shell/display_events.hpp"
#include "shell/key_identity.hpp"

#include <algorithm>
#include <cctype>

namespace veltrane {

// What the activate handler needs to know about one widget. A predefined item has no id and is
// told apart by `edit`, which means nothing while `predefined` is false. `handler` is kept so that
// set_checked can silence the signal.
struct GtkMenuBarFacility::Item {
    std::string id;
    GtkWidget* widget = nullptr;
    GtkMenuBarFacility* owner = nullptr;
    bool check = false;
    bool predefined = false;
    PredefinedItem edit = PredefinedItem::Undo;
    gulong handler = 0;
};

namespace {

// "CmdOrCtrl+Shift+S" -> "<Control><Shift>s"; "F1" -> "F1".
std::string gtk_accelerator_text(std::string_view accelerator) {
    std::string text;
    size_t start = 0;
    while (true) {
        // For "CmdOrCtrl+Shift+S" the pluses are found at 9 and 15, so start goes from 0 to 10 to
        // 16, and the last search finds none.
        const size_t plus = accelerator.find('+', start);
        std::string part(accelerator.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        // What follows the last plus is the key. A single letter is put in lower case; a longer
        // name such as F1 stays as it is, because GDK's key names are case-sensitive.
        if (plus == std::string_view::npos) {
            if (part.size() == 1) {
                part[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(part[0])));
            }
            return text + part;
        }
        if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control") {
            text += "<Control>";
        } else if (part == "Shift") {
            text += "<Shift>";
        } else if (part == "Alt") {
            text += "<Alt>";
        }
        start = plus + 1;
    }
}

// The accelerator is already in GTK's own notation and goes to add_accelerator without passing
// through gtk_accelerator_text.
struct PredefinedLook {
    const char* mnemonic;
    const char* accelerator;
};

PredefinedLook predefined_look(PredefinedItem item) {
    switch (item) {
    case PredefinedItem::Undo:
        return {"_Undo", "<Control>z"};
    case PredefinedItem::Redo:
        return {"_Redo", "<Control><Shift>z"};
    case PredefinedItem::Cut:
        return {"Cu_t", "<Control>x"};
    case PredefinedItem::Copy:
        return {"_Copy", "<Control>c"};
    case PredefinedItem::Paste:
        return {"_Paste", "<Control>v"};
    case PredefinedItem::SelectAll:
        return {"Select _All", "<Control>a"};
    }
    return {"", ""};
}

// Tells whether a key reaching a menu is the display event GTK is handling at this moment, rather
// than one that was handed to GTK by other code.
bool from_display(const GdkEventKey& key) {
    if (!watching_display_events()) {
        // Nothing tells the keys apart yet: every one is the user's.
        return true;
    }
    const GdkEvent* display_event = current_display_event();
    if (display_event == nullptr ||
        (display_event->type != GDK_KEY_PRESS && display_event->type != GDK_KEY_RELEASE)) {
        return false;
    }
    // A key press from the display may be under way while a handler hands on an older key, so the
    // two events are compared; finding some key event there is not enough.
    return same_key_event(display_event->key, key);
}

// GTK hands an open menu every key, whichever way the key reached GTK. The web view gives back
// the keys its page did not use by handing them to GTK once the page has answered, which on a
// busy machine comes after the user's next key: an Escape typed just before F10 would close the
// menu that F10 opened, and the web view, which waits for that key to come back to it, would
// then keep the page's next key from the page. A key that comes from anywhere but the display
// goes where it would have gone had no menu been open.
gboolean pass_late_key(GtkWidget*, GdkEventKey* key, gpointer) {
    // FALSE lets the menu handle the key as usual. This handler runs before the menu's own, so
    // TRUE further down keeps the key from it.
    if (from_display(*key)) {
        return FALSE;
    }
    auto* event = reinterpret_cast<GdkEvent*>(key);
    // The event's own window leads to the widget the key was meant for, and from there to the
    // toplevel, which passes it on to its focus widget. With no target the window is null, which
    // GTK_IS_WINDOW answers with false.
    GtkWidget* target = gtk_get_event_widget(event);
    GtkWidget* window = target != nullptr ? gtk_widget_get_toplevel(target) : nullptr;
    if (GTK_IS_WINDOW(window) && gtk_widget_is_sensitive(window)) {
        gtk_widget_event(window, event);
    }
    return TRUE;
}

void let_late_keys_pass(GtkWidget* menu_shell) {
    g_signal_connect(menu_shell, "key-press-event", G_CALLBACK(pass_late_key), nullptr);
    g_signal_connect(menu_shell, "key-release-event", G_CALLBACK(pass_late_key), nullptr);
}

} // namespace

GtkMenuBarFacility::GtkMenuBarFacility(std::function<void(const std::string&)> on_click,
                                       std::function<void(PredefinedItem)> on_edit)
    : on_click_(std::move(on_click)), on_edit_(std::move(on_edit)) {}

// Releases the reference build took on the bar and the one that came with the new accelerator
// group. After a failed build the bar was already released there and just the group is left.
GtkMenuBarFacility::~GtkMenuBarFacility() {
    if (menu_bar_ != nullptr) {
        g_object_unref(menu_bar_);
    }
    if (accelerators_ != nullptr) {
        g_object_unref(accelerators_);
    }
}

// Clicks and shortcuts both arrive here, because accelerators are bound to the same "activate"
// signal. Submenu items and separators have no record and no handler.
void GtkMenuBarFacility::on_activate(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<Item*>(data);
    if (item->predefined) {
        item->owner->on_edit_(item->edit);
    } else {
        item->owner->on_click_(item->id);
    }
}

GtkWidget* GtkMenuBarFacility::create_plain(const std::string& id, const std::string& label,
                                            bool enabled, std::string_view accelerator, bool check,
                                            bool checked) {
    // The label is taken literally, so an underscore in a file name stays visible instead of
    // marking a mnemonic.
    GtkWidget* widget = check ? gtk_check_menu_item_new_with_label(label.c_str())
                              : gtk_menu_item_new_with_label(label.c_str());
    // The mark is set before own connects the handler: setting it activates the item in GTK, and
    // an item that starts out checked would otherwise report a click.
    if (check) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
    }
    gtk_widget_set_sensitive(widget, enabled);
    if (!accelerator.empty()) {
        add_accelerator(widget, gtk_accelerator_text(accelerator).c_str());
    }
    Item* item = own(widget);
    item->id = id;
    item->check = check;
    // This replaces any earlier entry with the same id, so callers deal with duplicates first:
    // create refuses them and replace_open_recent erases the old entry.
    items_[id] = item;
    return widget;
}

void GtkMenuBarFacility::add_accelerator(GtkWidget* widget, const char* accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    // Text that GTK cannot parse gives the key 0; the item then simply has no shortcut.
    gtk_accelerator_parse(accelerator, &key, &modifiers);
    if (key != 0) {
        gtk_widget_add_accelerator(widget, "activate", accelerators_, key, modifiers,
                                   GTK_ACCEL_VISIBLE);
    }
}

// The handler is given the record's raw address. That address stays valid when owned_ grows, since
// the vector moves the unique_ptr and not the record. The id is left for the caller to register in
// items_.
GtkMenuBarFacility::Item* GtkMenuBarFacility::own(GtkWidget* widget) {
    auto item = std::make_unique<Item>();
    item->widget = widget;
    item->owner = this;
    item->handler = g_signal_connect(widget, "activate", G_CALLBACK(on_activate), item.get());
    owned_.push_back(std::move(item));
    return owned_.back().get();
}

Expected<GtkWidget*, MenuError> GtkMenuBarFacility::create(const MenuItemDefinition& definition) {
    switch (definition.kind) {
    case MenuItemKind::Separator:
        return gtk_separator_menu_item_new();
    case MenuItemKind::Plain:
    case MenuItemKind::Check:
        // Ids are how clicks are reported and how items are found later, so an empty or repeated
        // one fails the whole build. The other kinds carry no id and skip this check.
        if (definition.id.empty() || items_.find(definition.id) != items_.end()) {
            return unexpected(MenuError{"a menu item needs an id of its own: \"" +
                                        std::string(definition.id) + "\""});
        }
        return create_plain(std::string(definition.id), std::string(definition.label),
                            definition.enabled, definition.accelerator,
                            definition.kind == MenuItemKind::Check, definition.checked);
    case MenuItemKind::Predefined: {
        const PredefinedLook look = predefined_look(definition.predefined);
        GtkWidget* widget = gtk_menu_item_new_with_mnemonic(look.mnemonic);
        add_accelerator(widget, look.accelerator);
        Item* item = own(widget);
        item->predefined = true;
        item->edit = definition.predefined;
        return widget;
    }
    case MenuItemKind::Submenu: {
        GtkWidget* widget = gtk_menu_item_new_with_label(std::string(definition.label).c_str());
        gtk_widget_set_sensitive(widget, definition.enabled);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accelerators_);
        let_late_keys_pass(menu);
        // Children are built by recursion, so submenus may nest to any depth.
        for (const auto& child : definition.children) {
            auto created = create(child);
            // The menu is not attached to its item yet, so both are destroyed separately. Records
            // of children made before the failure stay until build clears them.
            if (!created) {
                gtk_widget_destroy(menu);
                gtk_widget_destroy(widget);
                return created;
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), *created);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        // Remembers the menu itself, not its item, as this is the container that
        // replace_open_recent empties and fills.
        if (definition.open_recent) {
            open_recent_ = menu;
        }
        return widget;
    }
    }
    return unexpected(MenuError{"unknown kind of menu item"});
}

MenuStatus GtkMenuBarFacility::build(const std::vector<TopMenuSpec>& table) {
    // Without this, from_display would take every key for the user's and late keys would reach an
    // open menu.
    watch_display_events();
    // The group has to exist before the first call to create, which binds shortcuts to it.
    accelerators_ = gtk_accel_group_new();
    GtkWidget* bar = gtk_menu_bar_new();
    // Turns the floating reference into one held here, so the bar lives on whether or not it has
    // been put in a window, and an unref on failure releases it.
    g_object_ref_sink(bar);
    let_late_keys_pass(bar);
    for (const auto& top : table) {
        // A top menu is wrapped as a submenu definition, so create handles it like a nested one.
        MenuItemDefinition submenu;
        submenu.kind = MenuItemKind::Submenu;
        submenu.label = top.label;
        submenu.children = top.items;
        auto created = create(submenu);
        if (!created) {
            g_object_unref(bar);
            // items_ points into owned_ and is cleared first. The Open Recent menu may have been
            // destroyed with the rest, so its pointer is reset and replace_open_recent then
            // answers with an error.
            items_.clear();
            owned_.clear();
            open_recent_ = nullptr;
            return unexpected(created.error());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), *created);
    }
    if (open_recent_ == nullptr) {
        g_object_unref(bar);
        return unexpected(MenuError{"the menu table has no Open Recent submenu"});
    }
    menu_bar_ = bar;
    gtk_widget_show_all(menu_bar_);
    return {};
}

// Gives null for an unknown id. Predefined items are not found here, as they are never entered in
// items_.
GtkMenuBarFacility::Item* GtkMenuBarFacility::find(std::string_view id) {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

MenuStatus GtkMenuBarFacility::set_checked(std::string_view id, bool checked) {
    Item* item = find(id);
    // The cast below needs a check item, so a plain item's id is refused like an unknown one.
    if (item == nullptr || !item->check) {
        return unexpected(MenuError{"no check item with the id \"" + std::string(id) + "\""});
    }
    // Setting the mark programmatically activates the item in GTK; that is no click.
    g_signal_handler_block(item->widget, item->handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item->widget), checked);
    // GTK emits the signal within the call above, so it has passed by now. Blocks are counted, and
    // each needs its unblock or later clicks would be lost.
    g_signal_handler_unblock(item->widget, item->handler);
    return {};
}

MenuStatus GtkMenuBarFacility::set_enabled(std::string_view id, bool enabled) {
    Item* item = find(id);
    if (item == nullptr) {
        return unexpected(MenuError{"no menu item with the id \"" + std::string(id) + "\""});
    }
    gtk_widget_set_sensitive(item->widget, enabled);
    return {};
}

MenuStatus GtkMenuBarFacility::replace_open_recent(const std::vector<MenuEntry>& entries) {
    if (open_recent_ == nullptr) {
        return unexpected(MenuError{"the menu bar was never built"});
    }
    // GTK returns a new list, so destroying the widgets does not disturb the walk; the list itself
    // is freed afterwards.
    GList* children = gtk_container_get_children(GTK_CONTAINER(open_recent_));
    for (GList* child = children; child != nullptr; child = child->next) {
        auto* widget = static_cast<GtkWidget*>(child->data);
        // The menu gives widgets and not ids, hence the search by widget. Erasing invalidates the
        // iterator, so the loop stops there.
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->second->widget == widget) {
                items_.erase(it);
                break;
            }
        }
        // The record goes after the entry that points to it. It is searched for separately
        // because, of two items sharing an id, the earlier has a record but no entry in items_.
        std::erase_if(owned_, [&](const auto& item) { return item->widget == widget; });
        gtk_widget_destroy(widget);
    }
    g_list_free(children);
    for (const auto& entry : entries) {
        // The same path twice would share one id; the later item simply takes the look-up.
        items_.erase(entry.id);
        GtkWidget* widget = create_plain(entry.id, entry.label, entry.enabled, {}, false, false);
        // The show_all in build has already run, so an item added later must be shown by itself.
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(open_recent_), widget);
    }
    return {};
}

// Reads the entries back from the live widgets, in menu order. The result is empty both for an
// empty submenu and before the bar is built.
std::vector<MenuEntry> GtkMenuBarFacility::open_recent_entries() const {
    std::vector<MenuEntry> entries;
    if (open_recent_ == nullptr) {
        return entries;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(open_recent_));
    for (GList* child = children; child != nullptr; child = child->next) {
        auto* widget = static_cast<GtkWidget*>(child->data);
        MenuEntry entry;
        // An item whose id was taken over by a later one matches nothing here and keeps an empty
        // id.
        for (const auto& [id, item] : items_) {
            if (item->widget == widget) {
                entry.id = id;
            }
        }
        entry.label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
        entry.enabled = gtk_widget_get_sensitive(widget);
        entries.push_back(entry);
    }
    g_list_free(children);
    return entries;
}

} // namespace veltrane
