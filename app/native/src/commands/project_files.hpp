#pragma once

// The commands through which the page opens and saves projects.

#include "commands/command_result.hpp"
#include "veltrane/expected.hpp"
#include "veltrane/model.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace veltrane {

// The answer of load_project: the path exactly as the page sent it, and the project read.
struct LoadedProject {
    std::string path;
    Project project;
};

// Reads the whole file (any extension; gzip recognised by its magic bytes), decodes and parses it.
// The failure is the file library's message, e.g. "i/o error: ..." or "format error: ...".
Expected<LoadedProject, std::string> load_project(const std::string& path);

// {"path": ..., "project": ...}, in this order.
JsonText respond_loaded_project(const LoadedProject& loaded);
// The JSON answer of a load, or its error text passed on unchanged.
CommandResult respond_loaded_project(Expected<LoadedProject, std::string> loaded);

// Checks the extension (.ach or .achz, any ASCII case) and every row's value count, writes the
// classic file (gzip-compressed for .achz) and stores it with write_atomic. `emit_marker` allows
// the program's own extension element.
Expected<void, std::string> save_project(const std::string& path, const Project& project,
                                         bool emit_marker);

} // namespace veltrane
