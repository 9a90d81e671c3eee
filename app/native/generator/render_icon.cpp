// Build-time renderer of the program's icon: draws the SVG at one size into a PNG file.
//   veltrane-render-icon <icon.svg> <size> <out.png>

#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <icon.svg> <size> <out.png>\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size <= 0) {
        std::fprintf(stderr, "%s: the size must be a positive number\n", argv[2]);
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_size(argv[1], size, size, &error);
    if (icon == nullptr || !gdk_pixbuf_save(icon, argv[3], "png", &error, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", icon == nullptr ? argv[1] : argv[3],
                     error != nullptr ? error->message : "failed");
        g_clear_error(&error);
        if (icon != nullptr) {
            g_object_unref(icon);
        }
        return 1;
    }
    g_object_unref(icon);
    return 0;
}
