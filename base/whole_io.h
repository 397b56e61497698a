// Positioned reads and writes of a whole buffer: the system may move fewer bytes than asked, or be
// interrupted by a signal, and every caller needs all of them or a failure.
#pragma once

#include <cstdint>
#include <span>

namespace vorthal {

// False on an error (errno says which) or at the end of the file before the buffer is full.
bool ReadWholeAt(int descriptor, std::span<std::uint8_t> destination, std::int64_t offset);

// False on an error; errno says which (ENOSPC when the system wrote nothing and gave no error).
bool WriteWholeAt(int descriptor, std::span<const std::uint8_t> source, std::int64_t offset);

} // namespace vorthal
