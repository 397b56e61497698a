/*
 * Turns UTF-16 code units into UTF-8 one unit or pair at a time, encoding each resulting code
 * point in one to four bytes chosen by its range.
 */
#include "base/utf16.h"

namespace vorthal {
namespace {

void AppendUtf8(std::string& out, char32_t cp) {
    auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    // For example U+00E9 falls in the two-byte range: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives
    // 0xA9.
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    // Each unit yields at least one byte, so the unit count is a lower bound for the output.
    out.reserve(units.size());
    for (std::size_t k = 0; k < units.size(); ++k) {
        const char16_t unit = units[k];
        if (IsHighSurrogate(unit) && k + 1 < units.size() && IsLowSurrogate(units[k + 1])) {
            // For example 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(units[k + 1]) - 0xDC00));
            // Skips the low unit just used.
            ++k;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // A lone high or low surrogate becomes the three bytes of U+FFFD.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace vorthal
