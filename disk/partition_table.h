// The partition table of a whole disk: an MBR with its primary entries and the chain of
// extended boot records behind an extended entry, or a GPT behind its protective MBR (the
// primary header at sector 1, the backup at the last sector when the primary is damaged).
// The parsers are pure functions over the bytes of one structure and check every field they
// use; ReadPartitionTable only reads sectors and hands them to them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/page_geometry.h"

namespace vorthal {

// A parsed structure, or why the bytes are not one.
template <typename T> struct Parsed {
    std::optional<T> value;
    std::string error;

    static Parsed Fail(std::string why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
};

inline constexpr std::uint8_t kProtectiveMbrType = 0xEE;

struct MbrEntry {
    int slot = 0; // 1 to 4, as the table orders them
    std::uint8_t type = 0;
    SectorNumber firstSector = 0;
    SectorNumber sectorCount = 0;
};

struct Mbr {
    std::vector<MbrEntry> entries; // the entries in use, in slot order
    bool protective = false;       // an entry of type 0xEE: the disk carries a GPT
};

// Sector 0 of a disk of `diskSectors` sectors. Refused: no 55 AA signature, a status byte
// other than 0x00 and 0x80, an entry in use that starts at sector 0, holds no sectors or ends
// beyond the disk (the protective entry may claim more than the disk holds), or two entries
// that overlap.
Parsed<Mbr> ParseMbr(Bytes sector, SectorNumber diskSectors);

bool IsExtendedPartitionType(std::uint8_t type);
// "0x07": how partition types and status bytes are shown.
std::string ByteText(std::uint8_t value);

// An extended boot record: the logical partition it describes, and where the next one lies.
struct ExtendedBootRecord {
    std::optional<MbrEntry> logical;         // sectors counted from the start of the disk
    std::optional<SectorNumber> nextRecord;  // the next record's sector, from the start of the disk
};

// The record at `recordSector` of the extended partition [extendedStart, extendedEnd). Its
// first entry counts from the record, its second (type 05 or 0F) from the extended partition's
// start; both must lie inside the extended partition, and the next record after this one.
Parsed<ExtendedBootRecord> ParseExtendedBootRecord(Bytes sector, SectorNumber recordSector,
                                                   SectorNumber extendedStart, SectorNumber extendedEnd);

using Guid = std::array<std::uint8_t, 16>;
// The usual text form, the first three groups little-endian: EBD0A0A2-B9E5-4433-87C0-68B6B72699C7.
std::string GuidText(const Guid& guid);

struct GptHeader {
    SectorNumber headerSector = 0;
    SectorNumber firstUsableSector = 0;
    SectorNumber lastUsableSector = 0; // inclusive, as the header stores it
    SectorNumber entriesSector = 0;
    std::uint32_t entryCount = 0;
    std::uint32_t entrySize = 0;
    std::uint32_t entriesCrc = 0;

    std::int64_t EntryArrayBytes() const { return static_cast<std::int64_t>(entryCount) * entrySize; }
    SectorNumber EntryArraySectors() const;
};

// The GPT header read at `headerSector` of a disk of `diskSectors` sectors. Refused: a wrong
// signature or revision, a header size outside 92..512, a CRC that does not match, a header
// that does not name its own sector, usable sectors out of order or beyond the disk, an entry
// array that is not of 1 to 4,096 entries of 128 x 2^n bytes up to 4 KiB, or that lies beyond
// the disk or overlaps the usable sectors.
Parsed<GptHeader> ParseGptHeader(Bytes sector, SectorNumber headerSector, SectorNumber diskSectors);

struct GptPartition {
    int index = 0; // 1-based position in the entry array
    Guid type{};
    SectorNumber firstSector = 0;
    SectorNumber sectorCount = 0;
};

// The entries in use of the array the header describes (`array` holds EntryArrayBytes()).
// Refused: a CRC that does not match, an entry whose sectors are out of order or outside the
// usable sectors, or two entries that overlap.
Parsed<std::vector<GptPartition>> ParseGptEntries(Bytes array, const GptHeader& header);

enum class PartitionScheme { kNone, kMbr, kGpt };

struct Partition {
    int number = 0; // GPT: entry index; MBR: slot 1-4, logical partitions from 5 on
    SectorNumber firstSector = 0;
    SectorNumber sectorCount = 0;
    std::string type; // "0x07" for MBR, the type GUID's text for GPT
};

struct PartitionTable {
    PartitionScheme scheme = PartitionScheme::kNone;
    std::vector<Partition> partitions; // by first sector
    std::vector<std::string> notes;    // what was damaged and passed over (a backup GPT used, ...)
};

// Reads `count` sectors from `first` of the disk into `destination`; false when it cannot.
using DiskSectorReader = std::function<bool(SectorNumber first, std::int64_t count, std::uint8_t* destination)>;

// The partition table of a disk of `diskSectors` sectors. A disk without a valid MBR has
// scheme kNone and no partitions; a GPT whose two headers are both damaged is an error.
Parsed<PartitionTable> ReadPartitionTable(const DiskSectorReader& read, SectorNumber diskSectors);

} // namespace vorthal
