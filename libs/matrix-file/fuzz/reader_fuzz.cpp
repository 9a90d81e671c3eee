// Arbitrary bytes through the whole reading path: decoding, then parsing. Besides the sanitizers,
// it checks what every successfully read project must hold.

#include "long_inputs.hpp"
#include "veltrane/decode.hpp"
#include "veltrane/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_project(const veltrane::Project& project) {
    for (const veltrane::Matrix& matrix : project.matrices) {
        for (const veltrane::Evidence& row : matrix.evidence) {
            if (row.values.size() != matrix.hypotheses.size()) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::note_input(data, size);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto text = veltrane::decode_file_bytes(bytes);
    if (!text) {
        if (veltrane::format_matrix_file_error(text.error()).empty()) {
            std::abort();
        }
    }
    // Bytes that do not decode still go through the reader, which must stay safe on any input.
    auto project = veltrane::parse_project(text ? std::string_view(*text) : bytes);
    if (project) {
        check_project(*project);
    } else if (veltrane::format_matrix_file_error(project.error()).empty()) {
        std::abort();
    }
    return 0;
}
