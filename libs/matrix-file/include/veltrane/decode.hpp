#pragma once

// Turning the bytes of a matrix file into text: gzip by its magic bytes, then UTF-16 or UTF-8.

#include "veltrane/matrix_file_error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

enum class ByteOrder { LittleEndian, BigEndian };

// Content beyond this size, plain or decompressed, is refused, so that a small crafted file cannot
// exhaust memory; the writer refuses to write more.
inline constexpr std::size_t kMaxDecompressedSize = std::size_t{128} * 1024 * 1024;

// The error of content beyond `limit` bytes, the same for a plain and a compressed file.
MatrixFileError content_too_large(std::size_t limit);
// Whether the error refused content beyond a size bound (decode_file_bytes: kMaxDecompressedSize).
bool is_content_too_large(const MatrixFileError& error);

// The whole content of a file -> its text as UTF-8; failures are Encoding errors.
MatrixFileResult<std::string> decode_file_bytes(std::string_view bytes);

// Bytes without a byte-order mark in the given order -> UTF-8 text.
MatrixFileResult<std::string> decode_utf16(std::string_view bytes, ByteOrder order);

// Decompresses a gzip stream (every member), refusing content larger than `max_size` bytes.
MatrixFileResult<std::string> gunzip_bytes(std::string_view bytes, std::size_t max_size);

} // namespace veltrane
