// The JSON that vorthal-cli writes, as text.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vorthal::cli {

// Fields keep the order they were set in.
using Json = nlohmann::ordered_json;

// `json` indented by two blanks a level. Names read from a disk need not be UTF-8 (a FAT short
// name in a DOS code page, a damaged page): their stray bytes become U+FFFD, so that the text
// stays JSON and is always written.
std::string JsonText(const Json& json);

} // namespace vorthal::cli
