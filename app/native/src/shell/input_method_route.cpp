#include "shell/input_method_route.hpp"

#include <array>
#include <gtk/gtk.h>
#include <utility>

namespace veltrane {

InputMethodRoute input_method_route(std::string_view module_id) {
    static constexpr std::array<std::pair<std::string_view, InputMethodRoute>, 19> kRoutes{{
        {"gtk-im-context-simple", InputMethodRoute::Direct},
        // A module that takes no keys at all.
        {"gtk-im-context-none", InputMethodRoute::Direct},
        // GTK's own modules for a script, tables that answer at once.
        {"am_et", InputMethodRoute::Direct},
        {"cedilla", InputMethodRoute::Direct},
        {"cyrillic_translit", InputMethodRoute::Direct},
        {"inuktitut", InputMethodRoute::Direct},
        {"ipa", InputMethodRoute::Direct},
        {"multipress", InputMethodRoute::Direct},
        {"thai", InputMethodRoute::Direct},
        {"ti_er", InputMethodRoute::Direct},
        {"ti_et", InputMethodRoute::Direct},
        {"viqr", InputMethodRoute::Direct},
        {"wayland", InputMethodRoute::Direct},
        {"waylandgtk", InputMethodRoute::Direct},
        {"broadway", InputMethodRoute::Direct},
        {"ibus", InputMethodRoute::Marked},
        {"fcitx", InputMethodRoute::Marked},
        {"fcitx5", InputMethodRoute::Marked},
        {"xim", InputMethodRoute::Forwarding},
    }};
    for (const auto& [id, route] : kRoutes) {
        if (id == module_id) {
            return route;
        }
    }
    return InputMethodRoute::Unknown;
}

std::string current_input_method_module() {
    // A context of our own picks its module as the view's does, and follows the setting when the
    // desktop changes it.
    static GtkIMContext* probe = gtk_im_multicontext_new();
    // The context picks its module when first asked for something, and again when the setting
    // has changed since; its preedit is asked of the module's own context without a word to its
    // daemon.
    gchar* preedit = nullptr;
    PangoAttrList* attributes = nullptr;
    gtk_im_context_get_preedit_string(probe, &preedit, &attributes, nullptr);
    g_free(preedit);
    pango_attr_list_unref(attributes);
    const char* id = gtk_im_multicontext_get_context_id(GTK_IM_MULTICONTEXT(probe));
    return id != nullptr ? id : "";
}

} // namespace veltrane
