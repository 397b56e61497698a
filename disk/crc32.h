// The CRC-32 that GPT headers and partition entry arrays carry (the reflected polynomial
// 0xEDB88320, initial value and final XOR all ones).
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace vorthal {

std::uint32_t Crc32(Bytes bytes);

} // namespace vorthal
