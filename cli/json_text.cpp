/*
 * Serialises JSON for the commands' output, keeping non-ASCII as UTF-8.
 */
#include "cli/json_text.h"

namespace vorthal::cli {

std::string JsonText(const Json& json) {
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace vorthal::cli
