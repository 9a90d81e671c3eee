#include "shell/web_view_drawing.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace veltrane {

namespace {

constexpr const char* kDmabufRendererSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool keys_through_xim() {
    const char* module = std::getenv("GTK_IM_MODULE");
    return module != nullptr && std::string_view(module) == "xim";
}

} // namespace

bool has_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (std::string_view(name).starts_with("renderD") &&
            access(it->path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool draw_in_software_without_gpu(const std::filesystem::path& dri_folder) {
    if (std::getenv(kDmabufRendererSwitch) != nullptr || has_render_node(dri_folder) ||
        keys_through_xim()) {
        return false;
    }
    return setenv(kDmabufRendererSwitch, "1", 0) == 0;
}

} // namespace veltrane
