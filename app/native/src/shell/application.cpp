#include "shell/application.hpp"

#include "shell/web_view_drawing.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <glib-unix.h>

namespace veltrane {

namespace {

// The program's application class. A launch hands its whole command line to the running
// instance in the platform data, so GLib and GTK never read any of it as one of their options
// (a second launch with --gapplication-service would otherwise wait as a service). Without a
// display the primary instance skips GTK's start-up, which would end the process itself.
constexpr const char* kLaunchArgumentsKey = "veltrane-arguments";
GApplicationClass* gtk_application_class = nullptr;

void add_launch_arguments(GApplication* application, GVariantBuilder* builder) {
    gtk_application_class->add_platform_data(application, builder);
    const auto* arguments = static_cast<const gchar* const*>(
        g_object_get_data(G_OBJECT(application), kLaunchArgumentsKey));
    if (arguments != nullptr) {
        g_variant_builder_add(builder, "{sv}", kLaunchArgumentsKey,
                              g_variant_new_bytestring_array(arguments, -1));
    }
}

void start_application(GApplication* application) {
    if (gdk_display_get_default() == nullptr) {
        auto* base = static_cast<GApplicationClass*>(g_type_class_peek(G_TYPE_APPLICATION));
        base->startup(application);
        return;
    }
    gtk_application_class->startup(application);
}

GType application_type() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_APPLICATION, "VeltraneApplication", sizeof(GtkApplicationClass),
        +[](gpointer type_class, gpointer) {
            auto* application_class = static_cast<GApplicationClass*>(type_class);
            gtk_application_class =
                static_cast<GApplicationClass*>(g_type_class_peek_parent(type_class));
            application_class->add_platform_data = add_launch_arguments;
            application_class->startup = start_application;
        },
        sizeof(GtkApplication), nullptr, GTypeFlags(0));
    return type;
}

// A second launch's command line: the one it carried itself, or GLib's when it carried none.
std::vector<std::string> launch_arguments(GApplicationCommandLine* command_line) {
    std::vector<std::string> arguments;
    if (GVariant* platform = g_application_command_line_get_platform_data(command_line)) {
        if (GVariant* carried = g_variant_lookup_value(platform, kLaunchArgumentsKey,
                                                       G_VARIANT_TYPE_BYTESTRING_ARRAY)) {
            gsize count = 0;
            const gchar** texts = g_variant_get_bytestring_array(carried, &count);
            arguments.assign(texts, texts + count);
            g_free(texts);
            g_variant_unref(carried);
            g_variant_unref(platform);
            return arguments;
        }
        g_variant_unref(platform);
    }
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    arguments.assign(argv, argv + argc);
    g_strfreev(argv);
    return arguments;
}

} // namespace

Application::Application(ApplicationHooks hooks) : hooks_(std::move(hooks)) {}

Expected<bool, std::string> Application::build(const AppContext& context) {
    // Every window and dialog without a title of its own is named after the product.
    g_set_application_name(context.package.product_name.c_str());
    // Before GTK and WebKit start, so that both see it.
    draw_in_software_without_gpu();
    // GTK reads none of the command line, and a missing display is told here, not by GTK.
    display_open_ = gtk_init_check(nullptr, nullptr);
    application_ = GTK_APPLICATION(g_object_new(application_type(), "application-id",
                                                context.application_id.c_str(), "flags",
                                                G_APPLICATION_HANDLES_COMMAND_LINE, nullptr));
    g_signal_connect(application_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);
    GError* error = nullptr;
    // Registration starts the primary instance (and so its pages and its menu bar), or finds the
    // running one. Without a session bus the program runs as an unshared instance.
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        std::string text = error != nullptr ? error->message : "registration failed";
        g_clear_error(&error);
        return unexpected(std::move(text));
    }
    if (startup_error_) {
        return unexpected(*startup_error_);
    }
    return static_cast<bool>(g_application_get_is_remote(G_APPLICATION(application_)));
}

void Application::on_startup(GApplication*, gpointer data) {
    auto* self = static_cast<Application*>(data);
    if (!self->display_open_) {
        const char* name = g_getenv("DISPLAY");
        self->startup_error_ = name != nullptr && *name != '\0'
                                   ? std::string("cannot open the display ") + name
                                   : std::string("no display to show the window on");
        return;
    }
    // Only the primary instance gets here: a launch that hands over to the running one starts
    // no web process.
    self->startup_error_ = self->hooks_.startup();
}

int Application::run(const std::vector<std::string>& arguments) {
    running_ = true;
    // Asked before the run: once it has ended the application is no longer registered.
    const bool remote = g_application_get_is_remote(G_APPLICATION(application_));
    // A launch that hands over runs no loop that could serve them: a signal ends it at once.
    if (!remote) {
        g_unix_signal_add(SIGINT, on_interrupt_signal, this);
        g_unix_signal_add(SIGTERM, on_terminate_signal, this);
    }
    std::vector<gchar*> carried;
    for (const std::string& argument : arguments) {
        carried.push_back(const_cast<gchar*>(argument.c_str()));
    }
    carried.push_back(nullptr);
    g_object_set_data_full(G_OBJECT(application_), kLaunchArgumentsKey, g_strdupv(carried.data()),
                           reinterpret_cast<GDestroyNotify>(g_strfreev));
    // GLib sees the program's path alone: it parses no option, and a second launch sends the
    // real command line along in its platform data.
    gchar* program = g_strdup(arguments.empty() ? "veltrane" : arguments.front().c_str());
    gchar* only_program[] = {program, nullptr};
    const int status = g_application_run(G_APPLICATION(application_), 1, only_program);
    g_free(program);
    running_ = false;
    if (remote) {
        return status;
    }
    RunEvent exit_event{RunEventKind::Exit, exit_code_.value_or(0)};
    hooks_.run_event(exit_event);
    return exit_code_.value_or(0);
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                 gpointer data) {
    auto* self = static_cast<Application*>(data);
    if (!g_application_command_line_get_is_remote(command_line)) {
        if (!self->ready_) {
            self->ready_ = true;
            self->hooks_.ready();
            RunEvent ready{RunEventKind::Ready, std::nullopt};
            self->hooks_.run_event(ready);
        }
        return 0;
    }
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    self->hooks_.second_launch(launch_arguments(command_line), cwd != nullptr ? cwd : "");
    return 0;
}

void Application::end_on_signal(int signal) {
    if (exit_code_) {
        return; // already ending
    }
    // Ctrl+C in a terminal, a session that ends, `timeout`: the run ends as exit_app ends it,
    // without the page's discard question. The signal usually reached the page's web process
    // too, so nobody might be left to answer it.
    ending_signal_ = signal;
    request_exit(128 + signal);
}

gboolean Application::on_interrupt_signal(gpointer data) {
    static_cast<Application*>(data)->end_on_signal(SIGINT);
    return G_SOURCE_CONTINUE;
}

gboolean Application::on_terminate_signal(gpointer data) {
    static_cast<Application*>(data)->end_on_signal(SIGTERM);
    return G_SOURCE_CONTINUE;
}

void Application::request_exit(std::optional<int> code) {
    RunEvent event{RunEventKind::ExitRequested, code};
    hooks_.run_event(event);
    if (event.exit_prevented) {
        return;
    }
    exit_code_ = code.value_or(0);
    if (!running_) {
        std::fflush(stderr);
        std::exit(*exit_code_);
    }
    g_application_quit(G_APPLICATION(application_));
}

} // namespace veltrane
