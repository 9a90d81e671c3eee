#pragma once

// Reading a classic ACH matrix document (already decoded to text) into a Project.

#include "veltrane/limits.hpp"
#include "veltrane/matrix_file_error.hpp"
#include "veltrane/model.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace veltrane {

// Elements nested deeper than this (the root counting as level 1) are refused with a Format
// error, so that no later walk over a kept element can exhaust the stack.
inline constexpr std::size_t kMaxElementDepth = 256;

MatrixFileResult<Project> parse_project(std::string_view text);
// The same read, ended as soon as the project passes one of `limits`: the error is then a Format
// error ("the project holds more than ...") and `passed` tells which limit it was.
MatrixFileResult<Project> parse_project(std::string_view text, const ProjectLimits& limits,
                                        std::optional<LimitPassed>& passed);

} // namespace veltrane
