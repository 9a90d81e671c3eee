#include "commands/project_files.hpp"

#include "commands/atomic_write.hpp"
#include "commands/json_form.hpp"
#include "commands/path_text.hpp"
#include "commands/regular_file.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/file_kind.hpp"
#include "veltrane/matrix_file_error.hpp"
#include "veltrane/reader.hpp"
#include "veltrane/writer.hpp"

#include <optional>
#include <system_error>

namespace veltrane {
namespace {

std::string io_message(int error) {
    return format_matrix_file_error(MatrixFileError::io(std::generic_category().message(error)));
}

// Content at the decompressed limit, stored uncompressed, costs deflate 5 bytes per 64 KiB block;
// one part in 1024 more, and 64 KiB for the optional fields of the gzip header, is ample.
constexpr std::size_t kMaxCompressedSize =
    kMaxDecompressedSize + kMaxDecompressedSize / 1024 + (std::size_t{1} << 16);

// No more bytes than decoding could use: a plain file holds its content as it is.
std::size_t project_file_limit(std::string_view head) {
    return has_gzip_magic(head) ? kMaxCompressedSize : kMaxDecompressedSize;
}

std::string too_large(const std::string& path, std::string_view action, std::string_view detail) {
    return path + ": this project is too large to " + std::string(action) + ": " +
           std::string(detail);
}

std::string json_too_large(std::size_t limit) {
    return "its contents take more than " + std::to_string(limit) + " bytes";
}

// One message for the one bound on a file's content, whether the file itself passes it or the
// file that saving its project writes would.
std::string file_too_large(const std::string& path, std::string_view action, std::size_t limit) {
    return too_large(path, action,
                     "its file would hold more than " + std::to_string(limit) + " bytes");
}

// The whole content of the file; the failure is the i/o message. The system's own failures read
// as before; a refusal of the program's names the path, since no system text explains it.
Expected<std::string, std::string> read_whole_file(const std::string& path) {
    auto content = read_regular_file(path, project_file_limit);
    if (!content) {
        const FileReadError& error = content.error();
        if (error.kind == FileReadError::Kind::System) {
            return unexpected(io_message(error.error));
        }
        if (error.kind == FileReadError::Kind::TooLarge) {
            return unexpected(file_too_large(path, "open", kMaxDecompressedSize));
        }
        return unexpected(
            format_matrix_file_error(MatrixFileError::io(path + ": " + error.text())));
    }
    return std::move(content).value();
}

std::size_t json_size(const Project& project) {
    JsonSizer sizer;
    write_project_json(sizer, project);
    return sizer.size();
}

// The first row whose number of values differs from its matrix's number of hypotheses.
std::optional<MatrixFileError> first_value_count_error(const Project& project) {
    for (const Matrix& matrix : project.matrices) {
        for (const Evidence& row : matrix.evidence) {
            if (row.values.size() != matrix.hypotheses.size()) {
                return MatrixFileError::value_count(matrix.name, row.name.str(),
                                                    matrix.hypotheses.size(), row.values.size());
            }
        }
    }
    return std::nullopt;
}

} // namespace

Expected<LoadedProject, std::string> load_project(const std::string& path,
                                                  const ProjectFileLimits& limits) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        return unexpected(std::move(bytes).error());
    }
    auto text = decode_file_bytes(*bytes);
    if (!text) {
        if (is_content_too_large(text.error())) {
            return unexpected(file_too_large(path, "open", kMaxDecompressedSize));
        }
        return unexpected(format_matrix_file_error(text.error()));
    }
    bytes->clear();
    bytes->shrink_to_fit();
    std::optional<LimitPassed> passed;
    auto project = parse_project(*text, limits.counts, passed);
    if (passed) {
        return unexpected(too_large(path, "open", "it holds " + passed->text()));
    }
    if (!project) {
        return unexpected(format_matrix_file_error(project.error()));
    }
    text->clear();
    text->shrink_to_fit();
    // Measured before the answer is written, so that no answer larger than the page takes is made.
    if (json_size(*project) > limits.json_size) {
        return unexpected(too_large(path, "open", json_too_large(limits.json_size)));
    }
    // The program saves with its extension element, the larger of the two forms.
    if (written_file_size(*project, true) > limits.file_size) {
        return unexpected(file_too_large(path, "open", limits.file_size));
    }
    return LoadedProject{path, std::move(project).value()};
}

JsonText respond_loaded_project(const LoadedProject& loaded) {
    return write_json_text([&loaded](auto& out) {
        out.append("{\"path\":");
        write_json_string(out, loaded.path);
        out.append(",\"project\":");
        write_project_json(out, loaded.project);
        out.push('}');
    });
}

CommandResult respond_loaded_project(Expected<LoadedProject, std::string> loaded) {
    if (!loaded) {
        return unexpected(std::move(loaded).error());
    }
    // The model is released as soon as its text is written, before the answer travels on.
    const LoadedProject project = std::move(loaded).value();
    return respond_loaded_project(project);
}

Expected<void, std::string> save_project(const std::string& path, const Project& project,
                                         bool emit_marker, const ProjectFileLimits& limits) {
    std::optional<std::string_view> extension = extension_of_path(path);
    const std::optional<MatrixFileKind> kind =
        extension ? matrix_file_kind(*extension) : std::nullopt;
    if (!kind) {
        return unexpected(path + ": an ACH project must be saved as .ach or .achz");
    }
    const bool compressed = *kind == MatrixFileKind::Compressed;
    if (std::optional<MatrixFileError> error = first_value_count_error(project)) {
        return unexpected(format_matrix_file_error(*error));
    }
    // What load_project would refuse is not written: the counts, the page's text, the content.
    if (std::optional<LimitPassed> passed = first_limit_passed(project, limits.counts)) {
        return unexpected(too_large(path, "save", "it holds " + passed->text()));
    }
    auto written = write_checked_project_xml(project, emit_marker);
    if (!written) {
        return unexpected(format_matrix_file_error(written.error()));
    }
    std::string xml = std::move(written).value();
    auto encoded = encode_utf16be(xml);
    xml = std::string();
    if (!encoded) {
        return unexpected(format_matrix_file_error(encoded.error()));
    }
    std::string bytes = std::move(encoded).value();
    // Measured only now: the JSON writer refuses text that is not UTF-8.
    if (json_size(project) > limits.json_size) {
        return unexpected(too_large(path, "save", json_too_large(limits.json_size)));
    }
    if (bytes.size() > limits.file_size) {
        return unexpected(file_too_large(path, "save", limits.file_size));
    }
    if (compressed) {
        auto gz = gzip_bytes(bytes);
        if (!gz) {
            return unexpected(format_matrix_file_error(gz.error()));
        }
        bytes = std::move(gz).value();
    }
    return write_atomic(path, bytes);
}

} // namespace veltrane
