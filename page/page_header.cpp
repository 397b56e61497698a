/*
 * Formats a log sequence number as (fileSequence:block:slot) in decimal.
 */
#include "page/page_header.h"

namespace vorthal {

std::string LogSequenceNumber::Text() const {
    return "(" + std::to_string(fileSequence) + ":" + std::to_string(block) + ":" + std::to_string(slot) +
           ")";
}

} // namespace vorthal
