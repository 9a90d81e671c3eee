#include "veltrane/file_kind.hpp"

#include <string>

namespace veltrane {
std::optional<MatrixFileKind> matrix_file_kind(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == kPlainExtension) {
        return MatrixFileKind::Plain;
    }
    if (lower == kCompressedExtension) {
        return MatrixFileKind::Compressed;
    }
    return std::nullopt;
}

} // namespace veltrane
