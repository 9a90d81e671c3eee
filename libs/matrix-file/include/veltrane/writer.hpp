#pragma once

// Writes a Project back as a classic ACH matrix file, in three in-memory stages:
// the XML text, its UTF-16 big-endian bytes, and for compressed files one gzip member.

#include "veltrane/matrix_file_error.hpp"
#include "veltrane/model.hpp"

#include <string>
#include <string_view>

namespace veltrane {

// The whole document: declaration, no layout whitespace, kept elements after the known children.
// `emit_marker` allows the program's own VELTRANE element. Cannot fail: names are written
// unchecked.
std::string write_project_xml(const Project& project, bool emit_marker);

// The same document, refused when it would not read back for a name the project gives an element
// or attribute: one that is no XML name, an attribute name repeated on one element, a kept
// element named like a child its parent reads as its own (a row's NOTES, a matrix's NAME), or a
// matrix's custom colours under any name but CUSTOM-COLORS. The Format error names the first such
// name in document order.
MatrixFileResult<std::string> write_checked_project_xml(const Project& project, bool emit_marker);

// The file's bytes for the writer's text: FE FF, then each character as big-endian UTF-16 code
// units. Text that is not well-formed UTF-8 is refused with the Encoding error "writer produced
// non-UTF-8: " and the position of the first ill-formed sequence.
MatrixFileResult<std::string> encode_utf16be(std::string_view text);
// The size of encode_utf16be(write_project_xml(project, emit_marker)) for a project whose texts
// are well-formed UTF-8, counted in one pass over the project without making the text or its
// bytes.
std::size_t written_file_size(const Project& project, bool emit_marker);

// One gzip member (no name, no time, OS 255) holding a level-6 deflate stream of `bytes`.
MatrixFileResult<std::string> gzip_bytes(std::string_view bytes);

} // namespace veltrane
