/*
 * Tells the kinds of matrix file apart by extension, ignoring ASCII case, and separately
 * recognises gzip data by the two bytes that open it.
 */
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

bool has_gzip_magic(std::string_view bytes) {
    // The size test comes first, so a text of zero or one byte is never indexed.
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

} // namespace veltrane
