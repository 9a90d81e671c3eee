#pragma once

// The commands through which the page opens and saves projects.

#include "commands/command_result.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/expected.hpp"
#include "veltrane/limits.hpp"
#include "veltrane/model.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace veltrane {

// The answer of load_project: the path exactly as the page sent it, and the project read.
struct LoadedProject {
    std::string path;
    Project project;
};

// What a project may hold to be opened, and so to be saved. The page keeps every matrix in memory
// and draws every row and cell of the one shown; these bounds stay well inside what it was seen
// to survive, and far above any real analysis (tens of hypotheses, thousands of rows).
struct ProjectFileLimits {
    ProjectLimits counts;
    // Bytes of the project's JSON form, the text the page is handed and parses.
    std::size_t json_size;
    // Bytes of the file that saving writes (UTF-16 with its byte-order mark, before any
    // compression), the same measure for opening; no more than the decoder's own bound.
    std::size_t file_size = kMaxDecompressedSize;
};
inline constexpr std::size_t kMaxHypothesesInMatrix = 500;
// A matrix's stored columns are the widths of its hypotheses' columns, the evidence column's
// possibly first: every matrix with the most hypotheses keeps all its widths.
inline constexpr ProjectFileLimits kProjectFileLimits{{.matrices = 1000,
                                                       .hypotheses = kMaxHypothesesInMatrix,
                                                       .columns = kMaxHypothesesInMatrix + 1,
                                                       .rows = 10'000,
                                                       .cells = 100'000,
                                                       .total_rows = 100'000,
                                                       .total_cells = 1'000'000,
                                                       .kept = 1'000'000},
                                                      std::size_t{128} << 20};

// Reads the whole file (any extension; gzip recognised by its magic bytes), decodes and parses it.
// The failure is the file library's message, e.g. "i/o error: ..." or "format error: ...", or,
// for a project beyond `limits`, the path and what it holds too much of. A project whose saved
// file would pass the file-size bound is refused too, so that whatever opens can be saved again.
Expected<LoadedProject, std::string>
load_project(const std::string& path, const ProjectFileLimits& limits = kProjectFileLimits);

// {"path": ..., "project": ...}, in this order.
JsonText respond_loaded_project(const LoadedProject& loaded);
// The JSON answer of a load, or its error text passed on unchanged.
CommandResult respond_loaded_project(Expected<LoadedProject, std::string> loaded);

// Checks the extension (.ach or .achz, any ASCII case), every row's value count and the project's
// size (what load_project would refuse is not written), writes the classic file (gzip-compressed
// for .achz) and stores it with write_atomic. `emit_marker` allows the program's own extension
// element.
Expected<void, std::string> save_project(const std::string& path, const Project& project,
                                         bool emit_marker,
                                         const ProjectFileLimits& limits = kProjectFileLimits);

} // namespace veltrane
