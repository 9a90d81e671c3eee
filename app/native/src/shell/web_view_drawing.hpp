#pragma once

#include <filesystem>

namespace veltrane {

// Whether the folder holds a DRM render node this process may open: the device through which a
// GPU draws. Without one, every GL drawing runs on a software rasteriser.
bool has_render_node(const std::filesystem::path& dri_folder);

// To be called before WebKit starts. WebKit's GL renderer pays off on a GPU; on a software
// rasteriser its set-up (loading and compiling for the rasteriser, in both processes) costs about
// a tenth of a second of every launch and draws no faster than WebKit's own software path. So
// without a render node the web views draw in software, unless the environment already says how
// (WEBKIT_DISABLE_DMABUF_RENDERER set to any value is left as it is), or keys go through XIM
// (GTK_IM_MODULE=xim): WebKit's software path then stops showing what the page draws once keys
// have come back from the XIM server. Gives whether it chose.
bool draw_in_software_without_gpu(const std::filesystem::path& dri_folder = "/dev/dri");

} // namespace veltrane
