/*
 * Parses partition structures from raw sector bytes: the MBR, each extended boot record, the GPT
 * header and the GPT entry array. Each parser returns a Parsed holding either the value or a
 * one-line reason, and the first failing check decides the reason. ParseGptHeader checks every
 * field that locates and sizes the entry array, and ParseGptEntries uses those fields for its
 * bounds and stride. EntryAt and the half-open Overlap test are shared: Overlap compares MBR
 * entries with each other, places the GPT entry array apart from the header and usable sectors,
 * and compares GPT partitions with each other.
 */
#include "disk/partition_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/crc32.h"

namespace vorthal {
namespace {

// Four 16-byte entries fill bytes 446 to 509, right before the two signature bytes at 510.
constexpr std::size_t kEntryTableOffset = 446;
constexpr std::size_t kEntryBytes = 16;
constexpr std::size_t kSignatureOffset = 510;
constexpr std::size_t kGptHeaderMinBytes = 92;
constexpr std::uint32_t kGptRevision = 0x00010000;
constexpr std::uint32_t kGptMaxEntries = 4096;
constexpr std::uint32_t kGptMaxEntryBytes = 4096;
// A count of 4,096 entries of 4,096 bytes would need 16 MiB, so the array size has its own, lower
// limit.
constexpr std::int64_t kGptMaxArrayBytes = 1 << 20;
constexpr std::size_t kGptHeaderCrcOffset = 16;

bool HasBootSignature(Bytes sector) {
    // Reads bytes 510 and 511 unchecked; CommonMbrError tests the size first.
    return sector[kSignatureOffset] == 0x55 && sector[kSignatureOffset + 1] == 0xAA;
}

struct RawEntry {
    std::uint8_t status = 0;
    std::uint8_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t count = 0;
};

RawEntry EntryAt(Bytes sector, int slot) {
    const std::uint8_t* entry = sector.data() + kEntryTableOffset + static_cast<std::size_t>(slot) * kEntryBytes;
    // In each entry, byte 0 is the status, byte 4 the type, and bytes 8 and 12 hold the first
    // sector and the sector count.
    return {entry[0], entry[4], LoadLE32(entry + 8), LoadLE32(entry + 12)};
}

// The status byte of every entry, and the boot signature: what every MBR and EBR shares.
std::string CommonMbrError(Bytes sector) {
    if (sector.size() < kSectorSize) return "fewer than 512 bytes";
    if (!HasBootSignature(sector)) return "no boot signature 55 AA";
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t status = EntryAt(sector, slot).status;
        if (status != 0x00 && status != 0x80)
            return "entry " + std::to_string(slot + 1) + ": status byte " + ByteText(status) +
                   " is neither 0x00 nor 0x80";
    }
    return {};
}

bool Overlap(SectorNumber firstA, SectorNumber countA, SectorNumber firstB, SectorNumber countB) {
    // Ranges are half-open: [10,20) and [19,25) overlap, while [10,20) and [20,30) only touch and
    // pass.
    return firstA < firstB + countB && firstB < firstA + countA;
}

std::string EntryError(const RawEntry& entry, int slot, SectorNumber diskSectors) {
    const std::string name = "entry " + std::to_string(slot);
    if (entry.start == 0) return name + ": starts at sector 0";
    if (entry.count == 0) return name + ": holds no sectors";
    // Summed in 64 bits, so a start and a count near the 32-bit limit cannot wrap around to a
    // small end.
    const SectorNumber end = static_cast<SectorNumber>(entry.start) + entry.count;
    // The protective entry covers the disk, or as much of it as 32 bits can say.
    if (end > diskSectors && entry.type != kProtectiveMbrType)
        return name + ": ends at sector " + std::to_string(end) + ", beyond the disk's " +
               std::to_string(diskSectors) + " sectors";
    return {};
}

} // namespace

Parsed<Mbr> ParseMbr(Bytes sector, SectorNumber diskSectors) {
    if (std::string error = CommonMbrError(sector); !error.empty()) return Parsed<Mbr>::Fail(error);
    Mbr mbr;
    for (int slot = 0; slot < 4; ++slot) {
        const RawEntry raw = EntryAt(sector, slot);
        // An unused slot is skipped before any of its fields are checked.
        if (raw.type == 0) continue;
        if (std::string error = EntryError(raw, slot + 1, diskSectors); !error.empty())
            return Parsed<Mbr>::Fail(error);
        const MbrEntry entry{slot + 1, raw.type, raw.start, raw.count};
        // Each new entry is compared with every entry accepted before it, so all pairs are checked
        // once, and the message names the earlier slot first.
        for (const MbrEntry& other : mbr.entries) {
            if (Overlap(entry.firstSector, entry.sectorCount, other.firstSector, other.sectorCount))
                return Parsed<Mbr>::Fail("entries " + std::to_string(other.slot) + " and " +
                                         std::to_string(entry.slot) + " overlap");
        }
        mbr.protective = mbr.protective || raw.type == kProtectiveMbrType;
        mbr.entries.push_back(entry);
    }
    return {mbr, {}};
}

// "0x" and two hex digits plus the terminator fit in the 8-byte buffer.
std::string ByteText(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

bool IsExtendedPartitionType(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

Parsed<ExtendedBootRecord> ParseExtendedBootRecord(Bytes sector, SectorNumber recordSector,
                                                   SectorNumber extendedStart, SectorNumber extendedEnd) {
    using Result = Parsed<ExtendedBootRecord>;
    if (std::string error = CommonMbrError(sector); !error.empty()) return Result::Fail(error);
    ExtendedBootRecord record;
    const RawEntry logical = EntryAt(sector, 0);
    if (logical.type != 0) {
        if (logical.start == 0) return Result::Fail("logical partition: starts at its own record");
        if (logical.count == 0) return Result::Fail("logical partition: holds no sectors");
        // The logical partition counts from its own record: a record at 1000 whose entry starts at
        // 63 begins at 1063.
        const SectorNumber first = recordSector + logical.start;
        // Only the end is checked, because a nonzero start already puts the partition after its
        // record.
        if (first + logical.count > extendedEnd)
            return Result::Fail("logical partition: ends beyond the extended partition");
        record.logical = MbrEntry{1, logical.type, first, logical.count};
    }
    const RawEntry next = EntryAt(sector, 1);
    if (next.type == 0) return {record, {}};
    if (!IsExtendedPartitionType(next.type))
        return Result::Fail("link to the next record: type " + ByteText(next.type) + " is not an extended type");
    // The link counts from the extended partition's start: with extendedStart 800 and a start of
    // 400, the next record lies at 1200.
    const SectorNumber nextSector = extendedStart + next.start;
    // Each record must lie strictly after the one before it and inside the extended partition, so
    // following nextRecord can only move forward and must end.
    if (nextSector <= recordSector || nextSector >= extendedEnd)
        return Result::Fail("link to the next record: sector " + std::to_string(nextSector) +
                            " does not lie after this record inside the extended partition");
    record.nextRecord = nextSector;
    return {record, {}};
}

std::string GuidText(const Guid& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", LoadLE32(guid.data()),
                  LoadLE16(guid.data() + 4), LoadLE16(guid.data() + 6), guid[8], guid[9], guid[10], guid[11],
                  guid[12], guid[13], guid[14], guid[15]);
    return text;
}

SectorNumber GptHeader::EntryArraySectors() const {
    // Rounds up to whole sectors: 128 entries of 128 bytes give 16,384 bytes, or 32 sectors, and 3
    // entries give 384 bytes, or 1 sector.
    return (EntryArrayBytes() + static_cast<std::int64_t>(kSectorSize) - 1) / static_cast<std::int64_t>(kSectorSize);
}

namespace {

std::string GptHeaderFieldError(const GptHeader& header, std::uint32_t entrySize, SectorNumber diskSectors) {
    if (header.firstUsableSector > header.lastUsableSector) return "usable sectors end before they begin";
    // The header must lie outside the usable sectors.
    if (header.firstUsableSector <= header.headerSector && header.headerSector <= header.lastUsableSector)
        return "the header lies inside the usable sectors";
    if (header.lastUsableSector >= diskSectors) return "usable sectors reach beyond the disk";
    if (header.entryCount == 0 || header.entryCount > kGptMaxEntries)
        return "entry count " + std::to_string(header.entryCount) + " outside 1 to 4096";
    // x & (x - 1) is zero only for a power of two, so 128, 256, 512, 1024, 2048 and 4096 pass.
    if (entrySize < 128 || entrySize > kGptMaxEntryBytes || (entrySize & (entrySize - 1)) != 0)
        return "entry size " + std::to_string(entrySize) + " is not 128 x 2^n up to 4096";
    if (header.EntryArrayBytes() > kGptMaxArrayBytes) return "entry array larger than 1 MiB";
    const SectorNumber arrayEnd = header.entriesSector + header.EntryArraySectors();
    // A start below 1 is refused, which keeps the array off sector 0.
    if (header.entriesSector < 1 || arrayEnd > diskSectors) return "entry array lies beyond the disk";
    if (Overlap(header.entriesSector, header.EntryArraySectors(), header.headerSector, 1))
        return "entry array overlaps the header";
    if (Overlap(header.entriesSector, header.EntryArraySectors(), header.firstUsableSector,
                header.lastUsableSector - header.firstUsableSector + 1))
        return "entry array overlaps the usable sectors";
    return {};
}

} // namespace

Parsed<GptHeader> ParseGptHeader(Bytes sector, SectorNumber headerSector, SectorNumber diskSectors) {
    using Result = Parsed<GptHeader>;
    if (sector.size() < kSectorSize) return Result::Fail("fewer than 512 bytes");
    if (std::memcmp(sector.data(), "EFI PART", 8) != 0) return Result::Fail("no signature EFI PART");
    if (LoadLE32(sector.data() + 8) != kGptRevision) return Result::Fail("revision is not 1.0");
    const std::uint32_t headerSize = LoadLE32(sector.data() + 12);
    // Capping the size at 512 keeps the copy below inside the 512-byte buffer.
    if (headerSize < kGptHeaderMinBytes || headerSize > kSectorSize)
        return Result::Fail("header size " + std::to_string(headerSize) + " outside 92 to 512");
    // The CRC covers headerSize bytes with its own field taken as zero, so it is computed over a
    // copy and the caller's bytes stay as they are.
    std::array<std::uint8_t, kSectorSize> copy{};
    std::copy_n(sector.begin(), headerSize, copy.begin());
    std::fill_n(copy.begin() + kGptHeaderCrcOffset, 4, std::uint8_t{0});
    if (Crc32(Bytes(copy.data(), headerSize)) != LoadLE32(sector.data() + kGptHeaderCrcOffset))
        return Result::Fail("header CRC does not match");
    if (LoadLE32(sector.data() + 20) != 0) return Result::Fail("reserved field is not zero");
    GptHeader header;
    header.headerSector = headerSector;
    // The header must store the sector it was read from, so a header found at one place is never
    // taken for a header at another.
    if (LoadLE64Signed(sector.data() + 24) != headerSector)
        return Result::Fail("header does not name its own sector " + std::to_string(headerSector));
    header.firstUsableSector = LoadLE64Signed(sector.data() + 40);
    header.lastUsableSector = LoadLE64Signed(sector.data() + 48);
    header.entriesSector = LoadLE64Signed(sector.data() + 72);
    header.entryCount = LoadLE32(sector.data() + 80);
    header.entrySize = LoadLE32(sector.data() + 84);
    header.entriesCrc = LoadLE32(sector.data() + 88);
    // The later range checks assume non-negative sector numbers, so negative ones are refused
    // here.
    if (header.firstUsableSector < 0 || header.lastUsableSector < 0 || header.entriesSector < 0)
        return Result::Fail("negative sector number");
    if (std::string error = GptHeaderFieldError(header, header.entrySize, diskSectors); !error.empty())
        return Result::Fail(error);
    return {header, {}};
}

Parsed<std::vector<GptPartition>> ParseGptEntries(Bytes array, const GptHeader& header) {
    using Result = Parsed<std::vector<GptPartition>>;
    // ParseGptHeader caps this at 1 MiB, so the cast cannot lose bits for a header it accepted.
    const auto arrayBytes = static_cast<std::size_t>(header.EntryArrayBytes());
    if (array.size() < arrayBytes) return Result::Fail("entry array shorter than the header says");
    // The CRC covers exactly the array bytes, even when the buffer holds more.
    if (Crc32(array.first(arrayBytes)) != header.entriesCrc) return Result::Fail("entry array CRC does not match");
    std::vector<GptPartition> partitions;
    for (std::uint32_t i = 0; i < header.entryCount; ++i) {
        // Entries are entrySize apart; the first sector at byte 32 and the last at byte 40 fit
        // inside the smallest size, 128.
        const std::uint8_t* entry = array.data() + static_cast<std::size_t>(i) * header.entrySize;
        GptPartition partition;
        std::copy_n(entry, partition.type.size(), partition.type.begin());
        // An entry whose type bytes are all zero is passed over, unchecked.
        if (std::all_of(partition.type.begin(), partition.type.end(), [](std::uint8_t b) { return b == 0; }))
            continue;
        // The index is the entry's position, so skipped entries leave gaps: entry 3 stays 3 when
        // entry 2 is unused.
        partition.index = static_cast<int>(i) + 1;
        const SectorNumber first = LoadLE64Signed(entry + 32);
        const SectorNumber last = LoadLE64Signed(entry + 40);
        const std::string name = "entry " + std::to_string(partition.index);
        if (first > last) return Result::Fail(name + ": ends before it begins");
        if (first < header.firstUsableSector || last > header.lastUsableSector)
            return Result::Fail(name + ": lies outside the usable sectors");
        partition.firstSector = first;
        // The last sector is inclusive: first 2048 and last 4095 hold 2048 sectors.
        partition.sectorCount = last - first + 1;
        // Each entry is compared with every partition kept before it, so every pair of up to 4,096
        // entries is tested.
        for (const GptPartition& other : partitions) {
            if (Overlap(first, partition.sectorCount, other.firstSector, other.sectorCount))
                return Result::Fail("entries " + std::to_string(other.index) + " and " + std::to_string(partition.index) +
                                    " overlap");
        }
        partitions.push_back(partition);
    }
    return {partitions, {}};
}

} // namespace vorthal
