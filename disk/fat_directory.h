// FAT directory entries, live and deleted, with the long names that survive in front of them.
// The parser is pure: it reads the 32-byte entries of a directory's content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace vorthal {

inline constexpr std::size_t kFatEntryBytes = 32;

struct FatDirectoryEntry {
    std::string name; // the long name where it survives, else the short name
    std::string
        shortName; // 8.3; a deleted entry's lost first letter is taken from its long name or shown as "_"
    std::uint8_t attributes = 0;
    std::uint32_t firstCluster = 0;
    std::uint32_t sizeBytes = 0;
    bool deleted = false;
    std::size_t offset = 0; // of the short entry in the directory's content

    bool IsDirectory() const { return (attributes & 0x10) != 0; }
    bool IsDotEntry() const { return shortName == "." || shortName == ".."; }
};

// The files and directories of a directory's content, up to the end marker (an entry whose
// first byte is 0). Volume labels are left out. A long name is taken only when its pieces are
// complete, in order and carry the checksum of the short entry they stand in front of.
std::vector<FatDirectoryEntry> ParseFatDirectory(Bytes content);

// The checksum that long-name pieces carry of their short entry's 11 name bytes.
std::uint8_t ShortNameChecksum(const std::uint8_t* shortName);

} // namespace vorthal
