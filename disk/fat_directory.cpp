/*
 * Parses a directory's 32-byte FAT entries into FatDirectoryEntry values, with the long names
 * stored in front of them. ParseFatDirectory gathers long-name pieces in PendingLongName until a
 * short entry arrives; ReadShortEntry then decodes that entry together with the pieces. The pieces
 * are pointers into the content and are used only up to the next short entry. The first letter of
 * a deleted short entry, overwritten by the deletion mark, is recovered by trying every letter
 * against the long name's checksum.
 */
#include "disk/fat_directory.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/utf16.h"

namespace vorthal {
namespace {

constexpr std::uint8_t kDeletedMark = 0xE5;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kVolumeLabelAttribute = 0x08;
constexpr std::uint8_t kLastPieceFlag = 0x40;
constexpr std::uint8_t kLowerCaseBase = 0x08;
constexpr std::uint8_t kLowerCaseExtension = 0x10;
constexpr std::size_t kUnitsPerPiece = 13;
// Where the 13 name units of a long-name piece lie.
constexpr std::array<std::size_t, kUnitsPerPiece> kUnitOffsets{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The long-name pieces met since the last short entry, in the order they lie on disk (last
// piece of the name first).
struct PendingLongName {
    // Pointers into the parsed content, valid only while that content lives.
    std::vector<const std::uint8_t*> pieces;
    void Clear() { pieces.clear(); }
};

std::string Trimmed(const std::uint8_t* bytes, std::size_t length, bool lowerCase) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    // An all-space field makes find_last_not_of return npos, and npos + 1 wraps to 0, so the text
    // becomes empty. Example: "README  " becomes "README".
    text.erase(text.find_last_not_of(' ') + 1);
    // Only ASCII A-Z is lowered, and only when the entry's case bit for that part is set.
    if (lowerCase)
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::string ShortName(const std::uint8_t* entry) {
    std::array<std::uint8_t, 11> name{};
    std::copy(entry, entry + 11, name.begin());
    if (name[0] == 0x05)
        name[0] = kDeletedMark; // a first letter that really is 0xE5
    const std::uint8_t caseBits = entry[12];
    const std::string base = Trimmed(name.data(), 8, (caseBits & kLowerCaseBase) != 0);
    const std::string extension = Trimmed(name.data() + 8, 3, (caseBits & kLowerCaseExtension) != 0);
    // "FOO     TXT" gives "FOO.TXT"; a blank extension leaves the base alone, with no dot.
    return extension.empty() ? base : base + "." + extension;
}

// The name the pieces spell, when they are whole: numbered n..1 on disk (live) or all marked
// deleted, each with the short entry's checksum.
std::optional<std::u16string> LongName(const PendingLongName& pending, std::uint8_t checksum, bool deleted) {
    const std::size_t count = pending.pieces.size();
    // More than 20 pieces (260 units) is not accepted as a name.
    if (count == 0 || count > 20)
        return std::nullopt;
    std::u16string units;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* piece = pending.pieces[count - 1 - i]; // first piece of the name last on disk
        const std::uint8_t order = piece[0];
        // Pieces are walked in name order. With 3 pieces, i = 0 must carry order 1 and i = 2 must
        // carry 3 with the last-piece flag, that is 0x43.
        const bool numbered = (order & 0x3F) == i + 1 && ((order & kLastPieceFlag) != 0) == (i + 1 == count);
        // A deleted piece's order byte holds the deletion mark, so for deleted names only that
        // mark and the checksum are checked.
        if (piece[13] != checksum || (deleted ? order != kDeletedMark : !numbered))
            return std::nullopt;
        for (const std::size_t offset : kUnitOffsets)
            units.push_back(static_cast<char16_t>(LoadLE16(piece + offset)));
    }
    // The name ends at its first NUL unit; the padding after it is dropped.
    const std::size_t end = units.find(u'\0');
    if (end != std::u16string::npos)
        units.resize(end);
    if (units.empty())
        return std::nullopt;
    return units;
}

// The first letter a deleted short entry lost, found from its long name's checksum.
std::optional<std::uint8_t> LostFirstLetter(const std::uint8_t* entry, std::uint8_t checksum) {
    std::array<std::uint8_t, 11> name{};
    std::copy(entry, entry + 11, name.begin());
    // Letters 0x20 to 0xFF are tried, skipping the deletion mark. The 8-bit checksum may fit
    // several letters, and the lowest one that fits is taken.
    for (int letter = 0x20; letter < 0x100; ++letter) {
        name[0] = static_cast<std::uint8_t>(letter);
        if (letter != kDeletedMark && ShortNameChecksum(name.data()) == checksum)
            return static_cast<std::uint8_t>(letter);
    }
    return std::nullopt;
}

FatDirectoryEntry ReadShortEntry(const std::uint8_t* entry, std::size_t offset,
                                 const PendingLongName& pending) {
    FatDirectoryEntry result;
    result.offset = offset;
    result.deleted = entry[0] == kDeletedMark;
    result.attributes = entry[11];
    // The high 16 bits of the first cluster lie at byte 20, the low 16 at byte 26.
    result.firstCluster = static_cast<std::uint32_t>(LoadLE16(entry + 20)) << 16 | LoadLE16(entry + 26);
    result.sizeBytes = LoadLE32(entry + 28);
    std::array<std::uint8_t, kFatEntryBytes> copy{};
    std::copy(entry, entry + kFatEntryBytes, copy.begin());
    std::optional<std::u16string> longName;
    if (!pending.pieces.empty()) {
        // The checksum is read from the last piece on disk, the one directly in front of the short
        // entry.
        const std::uint8_t checksum = pending.pieces.back()[13];
        if (result.deleted) {
            if (const auto letter = LostFirstLetter(entry, checksum))
                copy[0] = *letter;
        }
        // The checksum is computed over the copy with any recovered letter, so the long name is
        // taken only when it fits that letter.
        longName = LongName(pending, ShortNameChecksum(copy.data()), result.deleted);
    }
    // A first letter that could not be recovered is shown as "_".
    if (copy[0] == kDeletedMark)
        copy[0] = '_';
    result.shortName = ShortName(copy.data());
    result.name = longName ? Utf16ToUtf8(*longName) : result.shortName;
    return result;
}

} // namespace

std::uint8_t ShortNameChecksum(const std::uint8_t* shortName) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
    return sum;
}

std::vector<FatDirectoryEntry> ParseFatDirectory(Bytes content) {
    std::vector<FatDirectoryEntry> entries;
    PendingLongName pending;
    for (std::size_t offset = 0; offset + kFatEntryBytes <= content.size(); offset += kFatEntryBytes) {
        const std::uint8_t* entry = content.data() + offset;
        // Entries after the end marker are not looked at.
        if (entry[0] == 0)
            break;
        if (entry[11] == kLongNameAttributes) {
            pending.pieces.push_back(entry);
            continue;
        }
        // Volume labels are skipped, but any pieces in front of them are still cleared below.
        if ((entry[11] & kVolumeLabelAttribute) == 0)
            entries.push_back(ReadShortEntry(entry, offset, pending));
        // Cleared after every short entry or label, so pieces never attach to a later entry.
        pending.Clear();
    }
    return entries;
}

} // namespace vorthal
