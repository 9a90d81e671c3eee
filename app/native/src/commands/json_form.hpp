#pragma once

// JSON form of the document model as it crosses the command boundary: the writer of a Project and
// the readers of command arguments. Reader failures are message texts naming the system's type
// names, field keys and enumeration texts.

#include "commands/json_text.hpp"
#include "veltrane/expected.hpp"
#include "veltrane/model.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Kept elements are read by recursion, so the readers refuse a value whose kept elements would
// stand deeper in the written file than the file reader accepts (kMaxElementDepth of
// veltrane/reader.hpp, the root counting as level 1; a childless element one level below that, as
// the file reader allows). Whatever the readers give can therefore be saved and opened again.

// Compact JSON text, keys in the model's field order, as the JSON library writes it. Cannot fail
// for a model whose texts are UTF-8 (the library's error is thrown for one that is not).
JsonText serialize_project(const Project& project);
JsonText serialize_matrix(const Matrix& matrix);
// The same text of a project, written into an answer that holds it (first measured, then written).
void write_project_json(JsonSizer& out, const Project& project);
void write_project_json(JsonAppender& out, const Project& project);

Expected<Project, std::string> deserialize_project(const nlohmann::json& value);
Expected<Matrix, std::string> deserialize_matrix(const nlohmann::json& value);
Expected<std::vector<Matrix>, std::string> deserialize_matrices(const nlohmann::json& value);
Expected<AttrList, std::string> deserialize_attributes(const nlohmann::json& value);
Expected<std::vector<RawElement>, std::string>
deserialize_raw_elements(const nlohmann::json& value);

// The Matrix under `key` of a command's argument object. The failure is the whole invalid-argument
// text for that command and key, ready to be answered.
Expected<Matrix, std::string> deserialize_matrix_argument(const nlohmann::json& payload,
                                                          std::string_view command,
                                                          std::string_view key);

// The shell's texts for an argument that cannot be read: the detail says why.
std::string invalid_argument_message(std::string_view command, std::string_view key,
                                     std::string_view detail);
// The detail for a key the argument object does not hold (or a payload that is no object).
std::string missing_key_message(std::string_view command, std::string_view key);

} // namespace veltrane
