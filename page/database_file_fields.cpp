#include "page/database_file_fields.h"

#include <algorithm>
#include <string_view>

#include "base/bytes.h"
#include "base/utf16.h"

namespace vorthal {
namespace {

// ".mdf" in UTF-16LE; the letters match in either case.
constexpr std::size_t kMdfSuffixBytes = 8;
// Text units taken at most for a path.
constexpr std::size_t kMaxPathUnits = 4001;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Where row 0 starts, for the pattern searches: the slot 0 offset, no lower than 0.
std::size_t RowZeroStart(PageBytes page) {
    return static_cast<std::size_t>(std::max<std::int16_t>(*SlotOffset(page, 0), 0));
}

bool IsAllFF(PageBytes page, std::size_t at) {
    return page[at] == 0xFF && page[at + 1] == 0xFF && page[at + 2] == 0xFF && page[at + 3] == 0xFF;
}

bool IsMdfSuffix(PageBytes page, std::size_t at) {
    static constexpr std::string_view kLower = ".mdf";
    for (std::size_t k = 0; k < kLower.size(); ++k) {
        const std::uint8_t byte = page[at + 2 * k];
        const auto lowered = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
        if (lowered != kLower[k] || page[at + 2 * k + 1] != 0)
            return false;
    }
    return true;
}

// The first ".mdf" whose eight bytes lie wholly in the page, at or after `from`.
std::size_t FindMdfSuffix(PageBytes page, std::size_t from) {
    for (std::size_t at = from; at + kMdfSuffixBytes <= kPageSize; ++at)
        if (IsMdfSuffix(page, at))
            return at;
    return kNotFound;
}

bool IsTwoBlanks(PageBytes page, std::size_t at) {
    return page[at] == 0x20 && page[at + 1] == 0 && page[at + 2] == 0x20 && page[at + 3] == 0;
}

// Walks back from the ".mdf" at `suffix` in steps of one text unit to the two blanks that
// precede the path; the walk ends at the first position at or below the row start, and
// never leaves the page.
std::size_t FindBlanksBefore(PageBytes page, std::size_t rowStart, std::size_t suffix) {
    for (std::size_t at = suffix; at >= 2;) {
        at -= 2;
        if (IsTwoBlanks(page, at))
            return at;
        if (at <= rowStart)
            break;
    }
    return kNotFound;
}

bool IsBlankOrControl(char16_t unit) {
    return unit <= 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

// The path text between `from` and `to`: UTF-16LE up to the first unit 0, trimmed of blanks
// and control characters, with ".mdf" appended.
std::string PathBetween(PageBytes page, std::size_t from, std::size_t to) {
    std::u16string units;
    for (std::size_t at = from; at + 2 <= to && units.size() < kMaxPathUnits; at += 2) {
        const auto unit = static_cast<char16_t>(LoadLE16(page.data() + at));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    std::u16string_view text = units;
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return Utf16ToUtf8(text) + ".mdf";
}

} // namespace

std::optional<std::int32_t> ReadDatabaseFileSize(PageBytes page) {
    // The size sits in the four bytes in front of the FF run, so a run must start at 4 or later.
    for (std::size_t at = std::max<std::size_t>(RowZeroStart(page), 4); at + 4 <= kPageSize; ++at)
        if (IsAllFF(page, at))
            return LoadLE32Signed(page.data() + at - 4);
    return std::nullopt;
}

std::optional<std::string> ReadDatabaseFileName(PageBytes page) {
    const std::size_t rowStart = RowZeroStart(page);
    // The first ".mdf" may end the logical file name rather than the path; with no blanks in
    // front of it, the next one is tried.
    for (std::size_t suffix = FindMdfSuffix(page, rowStart); suffix != kNotFound;
         suffix = FindMdfSuffix(page, suffix + kMdfSuffixBytes)) {
        const std::size_t blanks = FindBlanksBefore(page, rowStart, suffix);
        if (blanks != kNotFound)
            return PathBetween(page, blanks + 4, suffix);
    }
    return std::nullopt;
}

} // namespace vorthal
