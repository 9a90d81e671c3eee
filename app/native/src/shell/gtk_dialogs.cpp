#include "gtk_dialogs.hpp"

#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <utility>

namespace veltrane {

namespace {

// GTK 3 matches filter patterns case-sensitively; a bracket per letter admits any case.
std::string any_case_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '\\';
            pattern += c;
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& filter : filters) {
        GtkFileFilter* native = gtk_file_filter_new();
        gtk_file_filter_set_name(native, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            gtk_file_filter_add_pattern(native, any_case_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, native); // takes the floating reference
    }
}

// One open file dialog and the completion it owes; freed when the dialog answers.
struct PendingFileDialog {
    PathCompletion done;
    bool existing_file_only = false;
};

// GTK's open chooser also accepts a name typed into its location field that names no file:
// such a choice is not taken, and the chooser is shown again in the folder of the typed name.
bool refuse_missing_file(GtkNativeDialog* dialog, const std::string& chosen) {
    if (g_file_test(chosen.c_str(), G_FILE_TEST_IS_REGULAR)) {
        return false;
    }
    gchar* folder = g_path_get_dirname(chosen.c_str());
    if (g_file_test(folder, G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
    }
    g_free(folder);
    // A chooser shown again sets its window's title anew; without a title of its own the window
    // would lose the application's name.
    if (gtk_native_dialog_get_title(dialog) == nullptr) {
        gtk_native_dialog_set_title(dialog, g_get_application_name());
    }
    // Shown again once the chooser has finished hiding after this answer.
    g_idle_add(
        [](gpointer object) -> gboolean {
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(object));
            return G_SOURCE_REMOVE;
        },
        dialog);
    return true;
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* waiting = static_cast<PendingFileDialog*>(data);
    std::optional<std::string> chosen;
    // Escape and the close box answer GTK_RESPONSE_DELETE_EVENT: every answer but accept is a
    // cancel. A chosen file outside the local file system has no path and counts as none.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::string(filename);
            g_free(filename);
        }
        if (chosen && waiting->existing_file_only && refuse_missing_file(dialog, *chosen)) {
            return;
        }
    }
    std::unique_ptr<PendingFileDialog> pending(waiting);
    g_signal_handlers_disconnect_by_data(dialog, data);
    // The dialog is released once its signal emission has ended.
    g_idle_add(
        [](gpointer object) -> gboolean {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        },
        dialog);
    PathCompletion done = std::move(pending->done);
    pending.reset();
    done(std::move(chosen));
}

// GTK's chooser makes its accept button sensitive only a moment (150 ms) after its location text
// last changed, and Enter in that field does nothing while the button is insensitive: a name
// typed and entered at once was lost. At the Enter, the button is made sensitive when the chooser
// already has a file to give, as GTK itself does once the moment has passed.
gboolean enter_takes_the_typed_location(GtkWidget* window, GdkEventKey* event, gpointer) {
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
        event->keyval != GDK_KEY_ISO_Enter) {
        return FALSE;
    }
    GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
    if (accept == nullptr || gtk_widget_get_sensitive(accept) ||
        !GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(window)))) {
        return FALSE;
    }
    GSList* uris = gtk_file_chooser_get_uris(GTK_FILE_CHOOSER(window));
    if (uris != nullptr) {
        gtk_widget_set_sensitive(accept, TRUE);
    }
    g_slist_free_full(uris, g_free);
    return FALSE; // the key goes on to the field, which activates the accept button
}

// Where no desktop portal shows the chooser, GTK shows a file chooser dialog of its own among the
// program's windows; each such dialog gets the handler once, also when it is shown again.
void keep_enter_in_location_fields() {
    static const char* const kEnterKept = "veltrane-enter-kept";
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr; window = window->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(window->data) &&
            g_object_get_data(G_OBJECT(window->data), kEnterKept) == nullptr) {
            g_object_set_data(G_OBJECT(window->data), kEnterKept, GINT_TO_POINTER(1));
            g_signal_connect(window->data, "key-press-event",
                             G_CALLBACK(enter_takes_the_typed_location), nullptr);
        }
    }
    g_list_free(windows);
}

// A native chooser of local files only, offering `filters`, opening in `start_folder`.
GtkFileChooserNative* new_file_chooser(GtkFileChooserAction action,
                                       const std::vector<FileFilter>& filters,
                                       const std::optional<std::string>& title,
                                       const std::optional<std::string>& start_folder) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title ? title->c_str() : nullptr,
                                                               nullptr, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    add_filters(chooser, filters);
    if (start_folder) {
        gtk_file_chooser_set_current_folder(chooser, start_folder->c_str());
    }
    return dialog;
}

void show_file_dialog(GtkFileChooserNative* dialog, PathCompletion done) {
    // Attached to no window and modal to none: the program's windows stay usable.
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), FALSE);
    const bool existing_file_only =
        gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)) == GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* pending = new PendingFileDialog{std::move(done), existing_file_only};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    keep_enter_in_location_fields();
}

struct PendingMessageBox {
    ButtonCompletion done;
};

// Each button answers its index; Escape and the close box answer a negative response.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingMessageBox> pending(static_cast<PendingMessageBox*>(data));
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    ButtonCompletion done = std::move(pending->done);
    pending.reset();
    done(response >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(response))
                       : std::nullopt);
}

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
    case MessageKind::Info:
        return GTK_MESSAGE_INFO;
    case MessageKind::Warning:
        return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
        return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_WARNING;
}

} // namespace

void GtkDialogService::show_open_dialog(OpenDialogRequest request, PathCompletion done) {
    GtkFileChooserNative* dialog = new_file_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, request.filters,
                                                    request.title, request.start_folder);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    show_file_dialog(dialog, std::move(done));
}

void GtkDialogService::show_save_dialog(SaveDialogRequest request, PathCompletion done) {
    GtkFileChooserNative* dialog = new_file_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, request.filters,
                                                    request.title, request.start_folder);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Replacing an existing file is asked first, as the desktop's save dialogs do.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.file_name) {
        // The name field takes UTF-8; a name from the file system may be in another encoding.
        gchar* name = g_filename_display_name(request.file_name->c_str());
        gtk_file_chooser_set_current_name(chooser, name);
        g_free(name);
    }
    show_file_dialog(dialog, std::move(done));
}

void GtkDialogService::show_message_dialog(MessageDialogRequest request, ChoiceCompletion done) {
    // Enter keeps the changes: throwing work away takes a deliberate choice of the first button.
    show_message_box(
        MessageBoxRequest{std::move(request.title),
                          std::move(request.text),
                          request.kind,
                          {std::move(request.affirmative_label), std::move(request.cancel_label)},
                          1},
        [done = std::move(done)](std::optional<std::size_t> pressed) { done(pressed == 0u); });
}

void GtkDialogService::show_message_box(MessageBoxRequest request, ButtonCompletion done) {
    // No parent and not modal: a modal window would grab the input of every other window.
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GtkDialogFlags(0), message_type(request.kind),
                               GTK_BUTTONS_NONE, "%s", request.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].c_str(), static_cast<gint>(i));
    }
    const auto default_response = static_cast<gint>(request.default_button);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response);
    auto* pending = new PendingMessageBox{std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show_all(dialog);
    if (GtkWidget* button =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), default_response)) {
        gtk_widget_grab_focus(button);
    }
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace veltrane
