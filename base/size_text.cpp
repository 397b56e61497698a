#include "base/size_text.h"

#include <charconv>

namespace vorthal {

std::string MegabytesText(double megabytes) {
    const bool gigabytes = megabytes >= 1000.0;
    char text[64];
    // to_chars never consults the locale, unlike printf.
    const std::to_chars_result end = std::to_chars(
        text, text + sizeof text, gigabytes ? megabytes / 1024.0 : megabytes, std::chars_format::fixed, 2);
    return std::string(text, end.ptr) + (gigabytes ? " GB" : " MB");
}

} // namespace vorthal
