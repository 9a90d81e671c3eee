#pragma once

// What a matrix file is called and how its bytes announce compression.

#include <optional>
#include <string_view>

namespace veltrane {

// A matrix file is named ".ach" (its text as it is) or ".achz" (compressed with gzip), the
// extension in any ASCII case.
enum class MatrixFileKind { Plain, Compressed };

inline constexpr std::string_view kPlainExtension = "ach";
inline constexpr std::string_view kCompressedExtension = "achz";

// The kind a file name's extension (without its dot) names, or none for any other extension.
std::optional<MatrixFileKind> matrix_file_kind(std::string_view extension);

// Whether `bytes` begin with the two magic bytes of a gzip member.
bool has_gzip_magic(std::string_view bytes);

} // namespace veltrane
