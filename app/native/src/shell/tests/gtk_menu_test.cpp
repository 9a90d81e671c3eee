// The menu bar on GTK, built from the program's menu table and driven as a user would: through
// its accelerators and item activations. Needs a display (run under xvfb-run).

#include "shell/gtk_menu.hpp"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

std::vector<GtkWidget*> children(GtkWidget* shell) {
    std::vector<GtkWidget*> all;
    GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* it = list; it != nullptr; it = it->next) {
        all.push_back(static_cast<GtkWidget*>(it->data));
    }
    g_list_free(list);
    return all;
}

std::string label_of(GtkWidget* item) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        return "---";
    }
    const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    return label != nullptr ? label : "";
}

GtkWidget* submenu_of(GtkWidget* item) {
    return gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
}

class GtkMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) {
            GTEST_SKIP() << "no display";
        }
        menu = std::make_unique<GtkMenuBarFacility>(
            [this](const std::string& id) { clicks.push_back(id); },
            [this](PredefinedItem item) { edits.push_back(item); });
        ASSERT_TRUE(menu->build(menu_bar_table()));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), menu->menu_bar());
        gtk_window_add_accel_group(GTK_WINDOW(window), menu->accelerators());
        gtk_widget_show_all(window);
        settle();
    }
    void TearDown() override {
        if (window != nullptr) {
            gtk_container_remove(GTK_CONTAINER(window), menu->menu_bar());
            gtk_widget_destroy(window);
        }
    }

    // Presses an accelerator as the window's key handling does.
    void press(const char* accelerator) {
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(accelerator, &key, &modifiers);
        ASSERT_NE(key, 0u) << accelerator;
        gtk_accel_groups_activate(G_OBJECT(window), key, modifiers);
    }

    static void settle() {
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
    }

    // A key pressed in the window, as the display reports it.
    GdkEvent* key_press(guint keyval) {
        GdkDisplay* display = gdk_display_get_default();
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        EXPECT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval,
                                                      &keys, &count));
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.time = ++time;
        event->key.keyval = keyval;
        if (count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event->key.group = static_cast<guint8>(keys[0].group);
        }
        g_free(keys);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        return event;
    }

    // Hands GTK the key the way GDK hands it what it reads from the display, and lets GTK answer.
    static void from_display(GdkEvent* event) {
        gdk_display_put_event(gdk_display_get_default(), event);
        settle();
    }

    GtkWidget* top(const char* label) {
        for (GtkWidget* item : children(menu->menu_bar())) {
            if (label_of(item) == label) {
                return submenu_of(item);
            }
        }
        return nullptr;
    }

    std::unique_ptr<GtkMenuBarFacility> menu;
    GtkWidget* window = nullptr;
    guint32 time = 1000;
    std::vector<std::string> clicks;
    std::vector<PredefinedItem> edits;
};

TEST_F(GtkMenuTest, ShowsTheFiveMenusWithTheirItemsInOrder) {
    std::vector<std::string> tops;
    for (GtkWidget* item : children(menu->menu_bar())) {
        tops.push_back(label_of(item));
    }
    EXPECT_EQ(tops, (std::vector<std::string>{"File", "Edit", "View", "Matrix", "Help"}));
    const std::vector<std::pair<const char*, std::vector<std::string>>> menus{
        {"File",
         {"New", "Open\u2026", "Open Recent", "---", "Save", "Save As\u2026", "---", "Print",
          "Export CSV\u2026", "Export HTML\u2026", "---", "Quit Veltrane"}},
        {"Edit", {"_Undo", "_Redo", "---", "Cu_t", "_Copy", "_Paste", "Select _All"}},
        {"View", {"Appearance", "Colour scheme", "Show legacy weighted score"}},
        {"Matrix",
         {"Add hypothesis", "Add evidence", "Duplicate matrix", "---", "Enter Evidence mode", "---",
          "Which evidence is decisive?"}},
        {"Help",
         {"Veltrane Help", "Welcome to Veltrane", "Open the worked example", "---",
          "About Veltrane"}},
    };
    for (const auto& [name, expected] : menus) {
        GtkWidget* submenu = top(name);
        ASSERT_NE(submenu, nullptr) << name;
        std::vector<std::string> labels;
        for (GtkWidget* item : children(submenu)) {
            labels.push_back(label_of(item));
        }
        EXPECT_EQ(labels, expected) << name;
    }
    EXPECT_EQ(menu->open_recent_entries(),
              (std::vector<MenuEntry>{{"no-recent", "No recent files", false}}));
}

TEST_F(GtkMenuTest, AcceleratorsClickTheirItems) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"<Control>n", "new"},
        {"<Control>o", "open"},
        {"<Control>s", "save"},
        {"<Control><Shift>s", "save-as"},
        {"<Control>p", "print"},
        {"<Control>q", "quit"},
        {"<Control><Shift>h", "add-hypothesis"},
        {"<Control><Shift>e", "add-evidence"},
        {"<Control>e", "enter-evidence"},
        {"<Control>r", "carrying-rows"},
        {"F1", "help"},
    };
    for (const auto& [accelerator, id] : cases) {
        clicks.clear();
        press(accelerator);
        EXPECT_EQ(clicks, std::vector<std::string>{id}) << accelerator;
    }
}

TEST_F(GtkMenuTest, EditItemsRunTheStandardCommands) {
    for (const char* accelerator : {"<Control>z", "<Control><Shift>z", "<Control>x", "<Control>c",
                                    "<Control>v", "<Control>a"}) {
        press(accelerator);
    }
    EXPECT_EQ(edits, (std::vector<PredefinedItem>{
                         PredefinedItem::Undo, PredefinedItem::Redo, PredefinedItem::Cut,
                         PredefinedItem::Copy, PredefinedItem::Paste, PredefinedItem::SelectAll}));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(GtkMenuTest, SettingACheckMarkIsNoClickButAUserClickIs) {
    ASSERT_TRUE(menu->set_checked("enter-evidence", true));
    ASSERT_TRUE(menu->set_checked("appearance:system", false));
    EXPECT_TRUE(clicks.empty());
    press("<Control>e");
    EXPECT_EQ(clicks, std::vector<std::string>{"enter-evidence"});
    EXPECT_FALSE(menu->set_checked("save", true)); // a plain item has no mark
    EXPECT_FALSE(menu->set_checked("nothing", true));
    EXPECT_FALSE(menu->set_enabled("nothing", true));
}

TEST_F(GtkMenuTest, ADisabledItemIgnoresItsAccelerator) {
    ASSERT_TRUE(menu->set_enabled("carrying-rows", false));
    press("<Control>r");
    EXPECT_TRUE(clicks.empty());
    ASSERT_TRUE(menu->set_enabled("carrying-rows", true));
    press("<Control>r");
    EXPECT_EQ(clicks, std::vector<std::string>{"carrying-rows"});
}

TEST_F(GtkMenuTest, OpenRecentIsReplacedWholeAndItsItemsSendTheirIds) {
    const std::vector<MenuEntry> two{{"open-recent:/a/x.ach", "x.ach", true},
                                     {"open-recent:/b/under_score.achz", "under_score.achz", true}};
    ASSERT_TRUE(menu->replace_open_recent(two));
    ASSERT_TRUE(menu->replace_open_recent(two));
    EXPECT_EQ(menu->open_recent_entries(), two);
    GtkWidget* file = top("File");
    GtkWidget* recent = submenu_of(children(file)[2]);
    gtk_menu_item_activate(GTK_MENU_ITEM(children(recent)[1]));
    EXPECT_EQ(clicks, std::vector<std::string>{"open-recent:/b/under_score.achz"});

    const std::vector<MenuEntry> placeholder{{"no-recent", "No recent files", false}};
    ASSERT_TRUE(menu->replace_open_recent(placeholder));
    EXPECT_EQ(menu->open_recent_entries(), placeholder);
}

// The web view hands a key its page did not use back to GTK once the page has answered, which on a
// busy machine is after the user's next key, F10, has opened a menu.
TEST_F(GtkMenuTest, AKeyHandedBackLateLeavesTheOpenMenuOpenAndReachesTheWindow) {
    int escapes = 0;
    g_signal_connect(window, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer seen) -> gboolean {
                         if (key->keyval == GDK_KEY_Escape) {
                             ++*static_cast<int*>(seen);
                         }
                         return FALSE;
                     }),
                     &escapes);
    GtkWidget* file = top("File");
    GdkEvent* escape = key_press(GDK_KEY_Escape);
    from_display(escape);
    ASSERT_EQ(escapes, 1);
    GdkEvent* f10 = key_press(GDK_KEY_F10);
    from_display(f10);
    ASSERT_TRUE(gtk_widget_get_mapped(file)) << "F10 opens the first menu";

    gtk_main_do_event(escape);
    settle();
    EXPECT_TRUE(gtk_widget_get_mapped(file)) << "the late Escape closed the menu";
    EXPECT_EQ(escapes, 2) << "the late Escape goes where it would have gone without the menu";

    // The user's own keys still drive the menu.
    GdkEvent* right = key_press(GDK_KEY_Right);
    from_display(right);
    EXPECT_FALSE(gtk_widget_get_mapped(file));
    GtkWidget* edit = top("Edit");
    EXPECT_TRUE(gtk_widget_get_mapped(edit));
    GdkEvent* escape_again = key_press(GDK_KEY_Escape);
    from_display(escape_again);
    EXPECT_FALSE(gtk_widget_get_mapped(edit));
    EXPECT_EQ(escapes, 2);
    for (GdkEvent* event : {escape, f10, right, escape_again}) {
        gdk_event_free(event);
    }
}

} // namespace
} // namespace veltrane
