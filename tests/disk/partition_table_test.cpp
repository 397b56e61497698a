// The partition table parsers over bytes made here: a valid MBR, extended boot record, GPT
// header and entry array parse, and each check refuses the structure when one field is broken
// (the CRCs made right again where the field lies behind them). ReadPartitionTable follows the
// backup GPT and the chain of logical partitions.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "disk/crc32.h"
#include "disk/partition_table.h"

namespace vorthal {
namespace {

using Sector = std::vector<std::uint8_t>;
// Builds MBR, extended boot record and GPT sectors byte by byte for a 100000-sector disk and feeds
// them to the parsers. Each structure is parsed once whole and then with one field changed at a
// time, and each refusal is matched by a fragment of its error text. The MBR's two primaries and
// the GPT's two entries cover the same sectors [2048, 22048) and [30000, 70000), so the overlap
// and bounds cases reuse the same numbers. SparseDisk and GptDisk place such sectors on a whole
// disk, which ReadPartitionTable reads through a DiskSectorReader.
constexpr SectorNumber kDiskSectors = 100000;

// Fills one of the four 16-byte MBR entries that start at byte 446: type at entry byte 4, first
// sector and sector count little-endian at bytes 8 and 12. The status byte at entry byte 0 keeps
// whatever the sector already held.
void PutEntry(Sector& sector, int slot, std::uint8_t type, std::uint32_t start, std::uint32_t count) {
    std::uint8_t* entry = sector.data() + 446 + 16 * slot;
    entry[4] = type;
    StoreLE32(entry + 8, start);
    StoreLE32(entry + 12, count);
}

// Slot 0 holds type 0x0C on sectors [2048, 22048), marked 0x80, and slot 1 holds type 0x07 on
// [30000, 70000). Slots 2 and 3 stay all zero and so unused.
Sector MbrSector() {
    Sector sector(512, 0);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    PutEntry(sector, 0, 0x0C, 2048, 20000);
    sector[446] = 0x80;
    PutEntry(sector, 1, 0x07, 30000, 40000);
    return sector;
}

// Basic-data type GUID as stored.
constexpr Guid kBasicData = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                             0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

// Builds an array of count entries of 128 bytes each, of which only indices 0 and 2 are filled:
// type GUID at offset 0, inclusive first and last sectors at offsets 32 and 40. 2048..22047 is
// 20000 sectors and 30000..69999 is 40000, the same ranges as MbrSector.
Sector GptEntries(std::uint32_t count = 128) {
    Sector array(static_cast<std::size_t>(count) * 128, 0);
    const auto put = [&array](int index, SectorNumber first, SectorNumber last) {
        std::uint8_t* entry = array.data() + 128 * index;
        std::copy(kBasicData.begin(), kBasicData.end(), entry);
        StoreLE64(entry + 32, static_cast<std::uint64_t>(first));
        StoreLE64(entry + 40, static_cast<std::uint64_t>(last));
    };
    put(0, 2048, 22047);
    put(2, 30000, 69999);
    return array;
}

// The CRC covers the first header-size bytes, read from offset 12, with its own field at 16
// counted as zero. The field is therefore cleared before summing; otherwise re-fixing a changed
// header would fold the old CRC into the new one.
void FixHeaderCrc(Sector& header) {
    StoreLE32(header.data() + 16, 0);
    StoreLE32(header.data() + 16, Crc32(Bytes(header.data(), LoadLE32(header.data() + 12))));
}

// The alternate-header field points to the last disk sector when self is 1 and to sector 1
// otherwise. Usable sectors run 34..99966, and entry count and array CRC are taken from array, so
// the header always agrees with the array it is given. Its own CRC is set last, after every other
// field.
Sector GptHeaderAt(SectorNumber self, SectorNumber entries, const Sector& array) {
    Sector header(512, 0);
    std::copy_n("EFI PART", 8, header.begin());
    StoreLE32(header.data() + 8, 0x00010000);
    StoreLE32(header.data() + 12, 92);
    StoreLE64(header.data() + 24, static_cast<std::uint64_t>(self));
    StoreLE64(header.data() + 32, static_cast<std::uint64_t>(self == 1 ? kDiskSectors - 1 : 1));
    StoreLE64(header.data() + 40, 34);
    StoreLE64(header.data() + 48, static_cast<std::uint64_t>(kDiskSectors - 34));
    StoreLE64(header.data() + 72, static_cast<std::uint64_t>(entries));
    StoreLE32(header.data() + 80, static_cast<std::uint32_t>(array.size() / 128));
    StoreLE32(header.data() + 84, 128);
    StoreLE32(header.data() + 88, Crc32(array));
    FixHeaderCrc(header);
    return header;
}

// 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
TEST(Crc32, KnownValue) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc32(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())), 0xCBF43926u);
}

// Parsed slot numbers are one-based, so slot 0 reads back as 1; the error texts below number
// entries the same way.
TEST(ParseMbr, EntriesInUseInSlotOrder) {
    const Parsed<Mbr> mbr = ParseMbr(MbrSector(), kDiskSectors);
    ASSERT_TRUE(mbr) << mbr.error;
    ASSERT_EQ(mbr.value->entries.size(), 2u);
    EXPECT_EQ(mbr.value->entries[0].slot, 1);
    EXPECT_EQ(mbr.value->entries[0].type, 0x0C);
    EXPECT_EQ(mbr.value->entries[1].firstSector, 30000);
    EXPECT_EQ(mbr.value->entries[1].sectorCount, 40000);
    EXPECT_FALSE(mbr.value->protective);
}

// Entry 2 ending at 100001 is 30000 + 70001, past the 100000-sector disk. Entry 2 starting at
// 22047 shares exactly one sector with entry 1, whose last sector is 2048 + 20000 - 1 = 22047.
TEST(ParseMbr, OneBrokenFieldRefusesTheTable) {
    const struct {
        const char* error;
        std::function<void(Sector&)> change;
    } cases[] = {
        {"no boot signature", [](Sector& s) { s[511] = 0xAB; }},
        {"entry 2: status byte 0x01", [](Sector& s) { s[446 + 16] = 0x01; }},
        {"entry 1: starts at sector 0", [](Sector& s) { StoreLE32(s.data() + 446 + 8, 0); }},
        {"entry 2: holds no sectors", [](Sector& s) { StoreLE32(s.data() + 446 + 16 + 12, 0); }},
        {"entry 2: ends at sector 100001", [](Sector& s) { StoreLE32(s.data() + 446 + 16 + 12, 70001); }},
        {"entries 1 and 2 overlap", [](Sector& s) { StoreLE32(s.data() + 446 + 16 + 8, 22047); }},
    };
    // Every case starts from an untouched sector, so its own change is the only thing that can
    // refuse the table.
    for (const auto& c : cases) {
        Sector sector = MbrSector();
        c.change(sector);
        const Parsed<Mbr> mbr = ParseMbr(sector, kDiskSectors);
        EXPECT_FALSE(mbr) << c.error;
        EXPECT_NE(mbr.error.find(c.error), std::string::npos) << mbr.error;
    }
}

// A count of 0xFFFFFFFF reaches far past the 100000-sector disk, yet the protective entry is
// accepted, unlike the ordinary entry that ends at 100001 above.
TEST(ParseMbr, ProtectiveEntryMayClaimMoreThanTheDisk) {
    Sector sector(512, 0);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    PutEntry(sector, 0, kProtectiveMbrType, 1, 0xFFFFFFFFu);
    const Parsed<Mbr> mbr = ParseMbr(sector, kDiskSectors);
    ASSERT_TRUE(mbr) << mbr.error;
    EXPECT_TRUE(mbr.value->protective);
}

// Slot 0 holds the logical partition, type 0x83. When linkType is non-zero, slot 1 links to the
// next record with a fixed count of 1000; linkType 0 leaves slot 1 empty, which ends the chain.
Sector Ebr(std::uint32_t logicalStart, std::uint32_t logicalCount, std::uint8_t linkType, std::uint32_t linkStart) {
    Sector sector(512, 0);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    PutEntry(sector, 0, 0x83, logicalStart, logicalCount);
    if (linkType != 0) PutEntry(sector, 1, linkType, linkStart, 1000);
    return sector;
}

// The logical start counts from this record, 60000 + 2048 = 62048, while the link counts from the
// extended start, 50000 + 20000 = 70000. The refusals are a link of type 0x83, a link at 50000 +
// 5000 = 55000 before the record at 60000, a logical ending at 62048 + 40000 = 102048 past 90000,
// and a logical start of 0, the record's own sector.
TEST(ParseExtendedBootRecord, LogicalPartitionAndLinkCountFromTheirOwnBases) {
    // Extended partition [50000, 90000); this record at 60000.
    const Parsed<ExtendedBootRecord> record = ParseExtendedBootRecord(Ebr(2048, 5000, 0x05, 20000), 60000, 50000, 90000);
    ASSERT_TRUE(record) << record.error;
    EXPECT_EQ(record.value->logical->firstSector, 62048);
    EXPECT_EQ(record.value->logical->sectorCount, 5000);
    EXPECT_EQ(record.value->nextRecord, 70000);
    const struct {
        const char* error;
        Sector sector;
    } refused[] = {
        {"not an extended type", Ebr(2048, 5000, 0x83, 20000)},
        {"does not lie after this record", Ebr(2048, 5000, 0x05, 5000)},
        {"ends beyond the extended partition", Ebr(2048, 40000, 0, 0)},
        {"starts at its own record", Ebr(0, 5000, 0, 0)},
    };
    for (const auto& c : refused) {
        const Parsed<ExtendedBootRecord> bad = ParseExtendedBootRecord(c.sector, 60000, 50000, 90000);
        EXPECT_FALSE(bad) << c.error;
        EXPECT_NE(bad.error.find(c.error), std::string::npos) << bad.error;
    }
}

// The header sits at sector 1 with its array at 2. 128 entries of 128 bytes fill 32 sectors,
// 2..33, just below the first usable sector 34.
TEST(ParseGptHeader, ValidHeaderAndOneBrokenFieldEach) {
    const Sector array = GptEntries();
    const Parsed<GptHeader> header = ParseGptHeader(GptHeaderAt(1, 2, array), 1, kDiskSectors);
    ASSERT_TRUE(header) << header.error;
    EXPECT_EQ(header.value->entriesSector, 2);
    EXPECT_EQ(header.value->EntryArraySectors(), 32);
    const struct {
        const char* error;
        std::function<void(Sector&)> change;
        bool fixCrc;
    } cases[] = {
        {"no signature", [](Sector& s) { s[0] = 'F'; }, true},
        {"revision", [](Sector& s) { s[10] = 2; }, true},
        {"header size 91", [](Sector& s) { s[12] = 91; }, true},
        {"header CRC", [](Sector& s) { s[40] ^= 1; }, false},
        {"reserved field", [](Sector& s) { s[21] = 1; }, true},
        {"own sector 1", [](Sector& s) { s[24] = 2; }, true},
        {"end before they begin", [](Sector& s) { StoreLE64(s.data() + 40, kDiskSectors - 20); }, true},
        {"beyond the disk", [](Sector& s) { StoreLE64(s.data() + 48, kDiskSectors); }, true},
        {"entry count 0", [](Sector& s) { StoreLE32(s.data() + 80, 0); }, true},
        {"entry size 100", [](Sector& s) { StoreLE32(s.data() + 84, 100); }, true},
        {"entry array lies beyond", [](Sector& s) { StoreLE64(s.data() + 72, kDiskSectors - 2); }, true},
        {"overlaps the usable sectors", [](Sector& s) { StoreLE64(s.data() + 72, 20); }, true},
        {"overlaps the header", [](Sector& s) { StoreLE64(s.data() + 72, 1); }, true},
    };
    // fixCrc re-sums the header after the change, so the named check refuses it rather than the
    // CRC; only the header CRC case keeps the stale sum. Byte 10 set to 2 gives revision
    // 0x00020000, byte 21 lies in the reserved word at 20..23, and first usable 99980 comes after
    // last usable 99966. An array at 99998 needs 32 sectors past the disk's end, one at 20 runs to
    // sector 51 past 34, and one at 1 covers the header.
    for (const auto& c : cases) {
        Sector sector = GptHeaderAt(1, 2, array);
        c.change(sector);
        if (c.fixCrc) FixHeaderCrc(sector);
        const Parsed<GptHeader> bad = ParseGptHeader(sector, 1, kDiskSectors);
        EXPECT_FALSE(bad) << c.error;
        EXPECT_NE(bad.error.find(c.error), std::string::npos) << bad.error;
    }
}

TEST(ParseGptEntries, PartitionsInUseAndOneBrokenEntryEach) {
    const Sector array = GptEntries();
    const GptHeader header = *ParseGptHeader(GptHeaderAt(1, 2, array), 1, kDiskSectors).value;
    const Parsed<std::vector<GptPartition>> parsed = ParseGptEntries(array, header);
    ASSERT_TRUE(parsed) << parsed.error;
    ASSERT_EQ(parsed.value->size(), 2u);
    // Array index 2 comes back as index 3, because indices are one-based.
    EXPECT_EQ((*parsed.value)[1].index, 3);
    EXPECT_EQ((*parsed.value)[1].firstSector, 30000);
    EXPECT_EQ((*parsed.value)[1].sectorCount, 40000);
    // The first three GUID fields are stored little-endian, so the stored bytes A2 A0 D0 EB print
    // as EBD0A0A2.
    EXPECT_EQ(GuidText((*parsed.value)[0].type), "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    const struct {
        const char* error;
        std::function<void(Sector&)> change;
    } cases[] = {
        {"ends before it begins", [](Sector& a) { StoreLE64(a.data() + 40, 2000); }},
        {"outside the usable sectors", [](Sector& a) { StoreLE64(a.data() + 32, 10); }},
        {"outside the usable sectors", [](Sector& a) { StoreLE64(a.data() + 256 + 40, kDiskSectors - 10); }},
        {"entries 1 and 3 overlap", [](Sector& a) { StoreLE64(a.data() + 256 + 32, 22047); }},
    };
    // Each case changes one entry and gives a header copy the matching array CRC, so only the
    // entry check can refuse. Entry 1 ending at 2000 comes before its start 2048, and entry 1
    // starting at 10 is below 34. Entry 3 (bytes 256 on) ending at 99990 passes last usable 99966,
    // and entry 3 starting at 22047 shares entry 1's last sector.
    for (const auto& c : cases) {
        Sector changed = array;
        c.change(changed);
        GptHeader fixed = header;
        fixed.entriesCrc = Crc32(changed);
        const Parsed<std::vector<GptPartition>> bad = ParseGptEntries(changed, fixed);
        EXPECT_FALSE(bad) << c.error;
        EXPECT_NE(bad.error.find(c.error), std::string::npos) << bad.error;
    }
    // Byte 300 lies in entry 3's last-sector field. Against the header's original CRC, the changed
    // array is refused for its CRC.
    Sector flipped = array;
    flipped[300] ^= 1;
    EXPECT_NE(ParseGptEntries(flipped, header).error.find("entry array CRC"), std::string::npos);
}

// A disk held as sectors by number; sectors not set read as zeros.
struct SparseDisk {
    std::map<SectorNumber, Sector> sectors;
    // Splits bytes into consecutive 512-byte sectors from first on, replacing any already held
    // there. Every caller passes a whole number of sectors; a 128-entry array gives 32.
    void Put(SectorNumber first, const Sector& bytes) {
        for (std::size_t i = 0; i * 512 < bytes.size(); ++i)
            sectors[first + static_cast<SectorNumber>(i)] = Sector(bytes.begin() + static_cast<std::ptrdiff_t>(i * 512),
                                                                   bytes.begin() + static_cast<std::ptrdiff_t>(i * 512 + 512));
    }
    // The lambda captures this, so the disk must outlive the reader, and sectors changed after
    // this call are seen by later reads. It copies 512 bytes per sector and returns true even for
    // sector numbers beyond the disk.
    DiskSectorReader Reader() const {
        return [this](SectorNumber first, std::int64_t count, std::uint8_t* destination) {
            for (std::int64_t i = 0; i < count; ++i) {
                const auto found = sectors.find(first + i);
                const Sector bytes = found == sectors.end() ? Sector(512, 0) : found->second;
                std::copy(bytes.begin(), bytes.end(), destination + i * 512);
            }
            return true;
        };
    }
};

// Protective MBR entry over sectors 1..99999, primary header at 1 with its array at 2..33, backup
// array at 99967..99998, and backup header at 99999 naming that array.
SparseDisk GptDisk() {
    SparseDisk disk;
    Sector protective(512, 0);
    protective[510] = 0x55;
    protective[511] = 0xAA;
    PutEntry(protective, 0, kProtectiveMbrType, 1, kDiskSectors - 1);
    disk.Put(0, protective);
    const Sector array = GptEntries();
    disk.Put(1, GptHeaderAt(1, 2, array));
    disk.Put(2, array);
    disk.Put(kDiskSectors - 33, array);
    disk.Put(kDiskSectors - 1, GptHeaderAt(kDiskSectors - 1, kDiskSectors - 33, array));
    return disk;
}

TEST(ReadPartitionTable, GptFromThePrimaryOrElseTheBackup) {
    SparseDisk disk = GptDisk();
    Parsed<PartitionTable> table = ReadPartitionTable(disk.Reader(), kDiskSectors);
    ASSERT_TRUE(table) << table.error;
    EXPECT_EQ(table.value->scheme, PartitionScheme::kGpt);
    ASSERT_EQ(table.value->partitions.size(), 2u);
    EXPECT_EQ(table.value->partitions[0].number, 1);
    EXPECT_EQ(table.value->partitions[1].number, 3);
    EXPECT_TRUE(table.value->notes.empty());

    // A broken primary signature makes the read fall back to the backup, which yields the same
    // partitions and exactly one note.
    disk.sectors[1][0] = 'X';
    table = ReadPartitionTable(disk.Reader(), kDiskSectors);
    ASSERT_TRUE(table) << table.error;
    EXPECT_EQ(table.value->partitions.size(), 2u);
    ASSERT_EQ(table.value->notes.size(), 1u);
    EXPECT_NE(table.value->notes[0].find("backup"), std::string::npos);

    // With both headers broken no table is found, and the error reports the primary header's
    // fault.
    disk.sectors[kDiskSectors - 1][0] = 'X';
    table = ReadPartitionTable(disk.Reader(), kDiskSectors);
    EXPECT_FALSE(table);
    EXPECT_NE(table.error.find("primary header: no signature"), std::string::npos) << table.error;
}

// Slot 1 becomes an extended partition [50000, 90000). Its EBR at 50000 gives logical 50000 + 2048
// = 52048 and a link to 50000 + 10000 = 60000. The EBR there gives 60000 + 100 = 60100 and no
// link, which ends the chain. Logicals are numbered from 5, and the extended entry itself is not
// listed, leaving three partitions.
TEST(ReadPartitionTable, MbrWithLogicalPartitionsAndADiskWithoutTable) {
    SparseDisk disk;
    Sector mbr = MbrSector();
    PutEntry(mbr, 1, 0x0F, 50000, 40000); // extended [50000, 90000)
    disk.Put(0, mbr);
    disk.Put(50000, Ebr(2048, 5000, 0x05, 10000));
    disk.Put(60000, Ebr(100, 200, 0, 0));
    Parsed<PartitionTable> table = ReadPartitionTable(disk.Reader(), kDiskSectors);
    ASSERT_TRUE(table) << table.error;
    EXPECT_EQ(table.value->scheme, PartitionScheme::kMbr);
    ASSERT_EQ(table.value->partitions.size(), 3u);
    EXPECT_EQ(table.value->partitions[1].number, 5);
    EXPECT_EQ(table.value->partitions[1].firstSector, 52048);
    EXPECT_EQ(table.value->partitions[2].number, 6);
    EXPECT_EQ(table.value->partitions[2].firstSector, 60100);
    EXPECT_EQ(table.value->partitions[0].type, "0x0C");

    // An all-zero disk has no boot signature, which reads as no table rather than as an error.
    SparseDisk blank;
    table = ReadPartitionTable(blank.Reader(), kDiskSectors);
    ASSERT_TRUE(table);
    EXPECT_EQ(table.value->scheme, PartitionScheme::kNone);
    EXPECT_TRUE(table.value->partitions.empty());
}

} // namespace
} // namespace vorthal
