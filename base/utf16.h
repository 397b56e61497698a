// UTF-16 text as the database server stores it (names, paths), turned into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vorthal {

// Surrogate pairs become one character; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

} // namespace vorthal
