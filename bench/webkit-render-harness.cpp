// Runs the render benchmark page in WebKitGTK, the engine of the real
// program: serves a built page folder under its own scheme (as the program
// serves its embedded pages), shows it in a window of the main window's size,
// drawn as the program draws, and prints the one message the page posts to
// the `bench` handler, a JSON text of its figures, on standard output.
// Usage: webkit-render-harness <page folder> <query> (under xvfb-run).

#include "shell/web_view_drawing.hpp"

#include <cstdio>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

// A busy machine can take many minutes over the rounds.
constexpr int timeoutSeconds = 1800;

struct Run {
    std::filesystem::path folder;
    std::string result;
    bool finished = false;
};

const char* contentType(const std::filesystem::path& file) {
    const auto extension = file.extension().string();
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".js")
        return "text/javascript; charset=utf-8";
    if (extension == ".css")
        return "text/css; charset=utf-8";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* run = static_cast<Run*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const auto file =
        std::filesystem::weakly_canonical(run->folder / path.substr(path.find_first_not_of('/')));
    const auto relative = file.lexically_relative(run->folder);
    gchar* contents = nullptr;
    gsize length = 0;
    if (relative.empty() || *relative.begin() == ".." ||
        !g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length),
                                     contentType(file));
    g_object_unref(stream);
}

void received(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    auto* run = static_cast<Run*>(data);
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    run->result = text;
    g_free(text);
    run->finished = true;
    gtk_main_quit();
}

gboolean giveUp(gpointer) {
    std::fputs("webkit-render-harness: no result in time\n", stderr);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: webkit-render-harness <page folder> <query>\n", stderr);
        return 2;
    }
    veltrane::draw_in_software_without_gpu();
    gtk_init(&argc, &argv);
    Run run;
    run.folder = std::filesystem::canonical(argv[1]);

    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "bench", serve, &run, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "bench");
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(received), &run);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 880);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);

    const std::string address = std::string("bench://localhost/index.html?") + argv[2];
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
    g_timeout_add_seconds(timeoutSeconds, giveUp, nullptr);
    gtk_main();

    if (!run.finished)
        return 1;
    // Console lines of the page go to standard output too; this one is marked.
    std::printf("bench-result %s\n", run.result.c_str());
    return 0;
}
