// ReadPartitionTable: the reading around the pure parsers of partition_table.cpp.
#include <algorithm>
#include <vector>

#include "disk/partition_table.h"

namespace vorthal {
namespace {

// Logical partitions followed at most: the chain cannot loop (each record lies after the
// previous one), this only bounds a damaged one.
constexpr int kMaxExtendedRecords = 256;
// Logical partitions take numbers from this value on, in chain order, one for each extended boot
// record that holds a partition.
constexpr int kFirstLogicalNumber = 5;

// Allocates count whole sectors and asks the reader for all of them in one call; a failed read
// gives nothing, never a partly filled buffer. Example: count 1 gives kSectorSize bytes.
std::optional<std::vector<std::uint8_t>> ReadBytes(const DiskSectorReader& read, SectorNumber first,
                                                   std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kSectorSize);
    if (!read(first, count, bytes.data())) return std::nullopt;
    return bytes;
}

// One GPT header and its entry array; the partitions, or why not.
Parsed<std::vector<GptPartition>> ReadGptCopy(const DiskSectorReader& read, SectorNumber headerSector,
                                              SectorNumber diskSectors) {
    using Result = Parsed<std::vector<GptPartition>>;
    // Three steps, each with its own failure message: read the header sector, parse it against the
    // disk size, then read the entry array at the sector and length the header gives. ReadGpt
    // needs the messages of both copies.
    const auto sector = ReadBytes(read, headerSector, 1);
    if (!sector) return Result::Fail("sector " + std::to_string(headerSector) + " cannot be read");
    const Parsed<GptHeader> header = ParseGptHeader(*sector, headerSector, diskSectors);
    if (!header) return Result::Fail(header.error);
    const auto array = ReadBytes(read, header.value->entriesSector, header.value->EntryArraySectors());
    if (!array) return Result::Fail("the entry array cannot be read");
    return ParseGptEntries(*array, *header.value);
}

Parsed<PartitionTable> ReadGpt(const DiskSectorReader& read, SectorNumber diskSectors) {
    PartitionTable table;
    table.scheme = PartitionScheme::kGpt;
    // The primary header at sector 1 is tried first. The backup is read only when the primary
    // fails, and the primary's error is kept so that a double failure names both causes.
    Parsed<std::vector<GptPartition>> entries = ReadGptCopy(read, 1, diskSectors);
    if (!entries) {
        const std::string primaryError = entries.error;
        // The backup header is on the last sector: on a 1000-sector disk that is sector 999.
        entries = ReadGptCopy(read, diskSectors - 1, diskSectors);
        if (!entries)
            return Parsed<PartitionTable>::Fail("GPT: primary header: " + primaryError + "; backup header: " +
                                                entries.error);
        table.notes.push_back("primary GPT damaged (" + primaryError + "); the backup at the last sector was used");
    }
    // Each GPT partition keeps its entry index as its number and its type GUID as text. These are
    // returned in entry order, without the sort that the MBR path applies.
    for (const GptPartition& entry : *entries.value)
        table.partitions.push_back({entry.index, entry.firstSector, entry.sectorCount, GuidText(entry.type)});
    return {table, {}};
}

// The logical partitions of the chain of extended boot records; a damaged record ends the
// chain with a note, the partitions before it stay.
void ReadLogicalPartitions(const DiskSectorReader& read, const MbrEntry& extended, PartitionTable& table) {
    // One past the extended partition's last sector. Example: first 2048 and count 4096 give 6144.
    // Together with the first sector, it is passed to the parser as the container's bounds.
    const SectorNumber extendedEnd = extended.firstSector + extended.sectorCount;
    std::optional<SectorNumber> record = extended.firstSector;
    int number = kFirstLogicalNumber;
    // The walk ends when a record names no next record, when a record fails, or after
    // kMaxExtendedRecords records.
    for (int followed = 0; record && followed < kMaxExtendedRecords; ++followed) {
        const auto sector = ReadBytes(read, *record, 1);
        if (!sector) {
            table.notes.push_back("extended boot record at sector " + std::to_string(*record) + " cannot be read");
            return;
        }
        const Parsed<ExtendedBootRecord> parsed =
            ParseExtendedBootRecord(*sector, *record, extended.firstSector, extendedEnd);
        if (!parsed) {
            table.notes.push_back("extended boot record at sector " + std::to_string(*record) + ": " + parsed.error);
            return;
        }
        // A record with no logical entry still leads on through the chain. The number advances
        // only when a partition is added, so the numbers stay consecutive.
        if (const std::optional<MbrEntry>& logical = parsed.value->logical)
            table.partitions.push_back({number++, logical->firstSector, logical->sectorCount, ByteText(logical->type)});
        record = parsed.value->nextRecord;
    }
}

} // namespace

// A failed read of sector 0 is an error. An MBR that does not parse is not: the result succeeds
// with the scheme left at its default, no partitions, and a note. A protective MBR hands the whole
// disk to the GPT reader, and its own entries are ignored.
Parsed<PartitionTable> ReadPartitionTable(const DiskSectorReader& read, SectorNumber diskSectors) {
    const auto sector = ReadBytes(read, 0, 1);
    if (!sector) return Parsed<PartitionTable>::Fail("sector 0 cannot be read");
    const Parsed<Mbr> mbr = ParseMbr(*sector, diskSectors);
    if (!mbr) {
        PartitionTable none;
        none.notes.push_back("no partition table: " + mbr.error);
        return {none, {}};
    }
    if (mbr.value->protective) return ReadGpt(read, diskSectors);
    PartitionTable table;
    table.scheme = PartitionScheme::kMbr;
    // An extended entry is replaced by the partitions of its chain. Every other entry is kept
    // under its slot number.
    for (const MbrEntry& entry : mbr.value->entries) {
        if (IsExtendedPartitionType(entry.type)) {
            ReadLogicalPartitions(read, entry, table);
        } else {
            table.partitions.push_back({entry.slot, entry.firstSector, entry.sectorCount, ByteText(entry.type)});
        }
    }
    // Sorting by first sector places logical partitions among the primary ones by position on the
    // disk, while each keeps its number.
    std::sort(table.partitions.begin(), table.partitions.end(),
              [](const Partition& a, const Partition& b) { return a.firstSector < b.firstSector; });
    return {table, {}};
}

} // namespace vorthal
