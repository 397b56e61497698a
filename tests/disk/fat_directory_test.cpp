// FAT directory entries and the allocation table on bytes built by hand: long names live and
// deleted, names that cannot be trusted, chains that loop, leave the volume or cannot be read,
// and entries whose cluster or size the volume cannot hold.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "base/bytes.h"
#include "disk/fat32_records.h"
#include "disk/fat_directory.h"
#include "disk/fat_table.h"
#include "tests/fixtures/boot_sectors.h"

namespace vorthal {
namespace {

using Entry = std::array<std::uint8_t, 32>;

// Builds one 32-byte short entry by hand: eleven name bytes at 0, attributes at 11, case bits at
// 12, the first cluster split into its high 16 bits at 20 and low 16 bits at 26, and the size at
// 28, all little-endian; for cluster 0x00012345 that is 0x0001 at 20 and 0x2345 at 26.
Entry ShortEntry(const char* name11, std::uint8_t attributes, std::uint32_t cluster, std::uint32_t size,
                 std::uint8_t caseBits = 0) {
    Entry entry{};
    std::memcpy(entry.data(), name11, 11);
    entry[11] = attributes;
    entry[12] = caseBits;
    StoreLE16(entry.data() + 20, static_cast<std::uint16_t>(cluster >> 16));
    StoreLE16(entry.data() + 26, static_cast<std::uint16_t>(cluster));
    StoreLE32(entry.data() + 28, size);
    return entry;
}

// The long-name pieces of `name` for the short entry `shortName`, in the order they lie on disk.
std::vector<Entry> LongNamePieces(const std::u16string& name, const char* shortName) {
    // Every piece carries this checksum of the 11 short-name bytes at offset 13, which is what
    // ties the pieces to their short entry.
    const std::uint8_t checksum = ShortNameChecksum(reinterpret_cast<const std::uint8_t*>(shortName));
    // Each piece holds 13 UTF-16 units, so the name gets a NUL and is padded with 0xFFFF to a
    // multiple of 13; "Customer Database.mdf" is 21 units, 22 with the NUL, 26 after padding, two
    // pieces.
    std::u16string units = name;
    units.push_back(u'\0');
    while (units.size() % 13 != 0)
        units.push_back(u'\xFFFF');
    const std::size_t count = units.size() / 13;
    // Where the 13 units sit inside a piece; bytes 11 to 13 and 26 to 27 are left for the
    // attribute, type, checksum and the zero cluster.
    const std::size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<Entry> pieces;
    // Pieces come out from the highest number down, as they lie before the short entry; the first
    // one out is also flagged 0x40 as the last, so two pieces start with 0x42 and then 0x01.
    for (std::size_t n = count; n >= 1; --n) {
        Entry piece{};
        piece[0] = static_cast<std::uint8_t>(n | (n == count ? 0x40 : 0));
        // Attribute 0x0F is what marks the entry as a long-name piece rather than a file.
        piece[11] = 0x0F;
        piece[13] = checksum;
        for (std::size_t i = 0; i < 13; ++i)
            StoreLE16(piece.data() + offsets[i], static_cast<std::uint16_t>(units[(n - 1) * 13 + i]));
        pieces.push_back(piece);
    }
    return pieces;
}

std::vector<std::uint8_t> Directory(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> bytes;
    for (const Entry& entry : entries)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    // A zero first byte ends the directory, so the 64 zero bytes put the end marker right after
    // the last entry.
    bytes.resize(bytes.size() + 64, 0); // the end marker and what lies behind it
    return bytes;
}

// 0xE5 overwrites byte 0 of each entry: the sequence number of a long-name piece and the first
// letter of a short name.
void Delete(std::vector<Entry>& entries) {
    for (Entry& entry : entries)
        entry[0] = 0xE5;
}

TEST(FatDirectory, LongNamesLiveAndDeletedWithTheirShortEntries) {
    std::vector<Entry> live = LongNamePieces(u"Customer Database.mdf", "CUSTOM~1MDF");
    live.push_back(ShortEntry("CUSTOM~1MDF", 0x20, 0x00012345, 3407872));
    std::vector<Entry> deleted = LongNamePieces(u"Ledger 2019.mdf", "LEDGER~1MDF");
    deleted.push_back(ShortEntry("LEDGER~1MDF", 0x20, 77, 16384));
    Delete(deleted);
    std::vector<Entry> all = live;
    // Attribute 0x08 is a volume label; it is one of the six short entries but must not come back.
    all.push_back(ShortEntry("VOLUME     ", 0x08, 0, 0));
    all.insert(all.end(), deleted.begin(), deleted.end());
    // With case bits 0x18 the short name comes back lower-cased in both name and extension, as
    // entries[2] expects.
    all.push_back(ShortEntry("DB08    MDF", 0x20, 9, 8192, 0x18));
    // The literal is split because a hex escape takes every hex digit after it, so "\xE5B08" would
    // not be the byte 0xE5 followed by "B08".
    all.push_back(ShortEntry("\xE5"
                             "B08    MDF",
                             0x20, 10, 8192, 0x18));
    all.push_back(ShortEntry(".          ", 0x10, 2, 0));

    const std::vector<FatDirectoryEntry> entries = ParseFatDirectory(Directory(all));
    // Five of the six short entries remain: the two long-named files, the two 8.3 files and the
    // dot entry.
    ASSERT_EQ(entries.size(), 5u) << "the volume label is left out";
    EXPECT_EQ(entries[0].name, "Customer Database.mdf");
    EXPECT_EQ(entries[0].firstCluster, 0x00012345u);
    EXPECT_EQ(entries[0].sizeBytes, 3407872u);
    EXPECT_FALSE(entries[0].deleted);
    EXPECT_EQ(entries[1].name, "Ledger 2019.mdf");
    EXPECT_EQ(entries[1].shortName, "LEDGER~1.MDF") << "the lost first letter found by the checksum";
    EXPECT_TRUE(entries[1].deleted);
    EXPECT_EQ(entries[2].name, "db08.mdf");
    EXPECT_EQ(entries[3].name, "_b08.mdf");
    EXPECT_TRUE(entries[4].IsDotEntry());
}

// Each damage leaves the long name unusable, so the parser must report the single short entry with
// its dot put back, not a broken long name.
TEST(FatDirectory, LongNamesThatCannotBeTrustedGiveWayToTheShortName) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<Entry>& pieces);
    };
    const Case cases[] = {
        {"another entry's checksum", [](std::vector<Entry>& p) { p[1][13] ^= 1; }},
        {"a piece missing", [](std::vector<Entry>& p) { p.erase(p.begin()); }},
        {"pieces out of order", [](std::vector<Entry>& p) { std::swap(p[0], p[1]); }},
        {"only some pieces deleted", [](std::vector<Entry>& p) { p[0][0] = 0xE5; }},
    };
    // Each case starts from fresh pieces, so one damage never carries into the next.
    for (const Case& c : cases) {
        std::vector<Entry> entries = LongNamePieces(u"A long database name.mdf", "ALONGD~1MDF");
        c.damage(entries);
        entries.push_back(ShortEntry("ALONGD~1MDF", 0x20, 5, 8192));
        const std::vector<FatDirectoryEntry> parsed = ParseFatDirectory(Directory(entries));
        ASSERT_EQ(parsed.size(), 1u) << c.name;
        EXPECT_EQ(parsed[0].name, "ALONGD~1.MDF") << c.name;
    }
    // Nothing after the end marker is an entry.
    std::vector<std::uint8_t> ended = Directory({ShortEntry("A       MDF", 0x20, 5, 8192)});
    const Entry behind = ShortEntry("B       MDF", 0x20, 6, 8192);
    std::copy(behind.begin(), behind.end(), ended.begin() + 64);
    EXPECT_EQ(ParseFatDirectory(ended).size(), 1u);
}

// A FAT32 volume of 1 sector per cluster, 32 reserved sectors and FATs of 16 sectors.
class FatTableTest : public ::testing::Test {
  protected:
    // 32 reserved sectors plus two 16-sector FATs put the first data sector at 64; the 2,000
    // sectors after it give clusters 2 to 2001, 2,064 sectors in all.
    FatTableTest() : boot_(fixtures::Fat32BootSector(1, 32, 16, 32 + 2 * 16 + 2000)) {
        StoreLE32(boot_.data() + 44, 2); // root directory cluster
        // 16 sectors of 512 bytes hold 2,048 four-byte entries, more than the 2,002 cluster
        // numbers used.
        fat_.assign(16 * 512, 0);
        // The comma operator runs the links left to right in one statement.
        Link(3, 4), Link(4, 7), Link(7, 0x0FFFFFFF); // 3 → 4 → 7, end
        Link(10, 11), Link(11, 10);                  // a loop
        Link(12, 999999);                            // leaves the volume
        // 0x0FFFFFF8 ends a chain, so cluster 8 is a one-cluster file in use; 0x0FFFFFF7 marks
        // cluster 20 bad.
        Link(8, 0x0FFFFFF8), Link(20, 0x0FFFFFF7);   // one in use, one bad
    }
    // Only the in-memory first FAT changes; the reader serves it as sectors 32 to 47.
    void Link(std::uint32_t cluster, std::uint32_t next) { StoreLE32(fat_.data() + cluster * 4, next); }
    // EXPECT rather than ASSERT lets this return a value; a failed parse is reported and a default
    // geometry used.
    Fat32Geometry Geometry() {
        const auto geometry = ReadFat32Geometry(boot_, 0);
        EXPECT_TRUE(geometry.has_value());
        return geometry.value_or(Fat32Geometry{});
    }
    // The first FAT, and data sectors as set (zeros elsewhere); nothing past the volume's end.
    SectorRangeReader Reader() {
        // A request fails on any unreadable sector, any sector in the reserved area (including the
        // boot sector) or any past the end; sectors before the failing one may already be filled.
        return [this](SectorNumber start, std::int64_t count, std::uint8_t* destination) {
            for (std::int64_t s = start; s < start + count; ++s) {
                std::uint8_t* sector = destination + (s - start) * 512;
                if (unreadable_.count(s) != 0 || s < 32 || s >= kVolumeSectors)
                    return false;
                // Sectors 48 to 63, the second FAT, are not served from fat_ and read as zeros
                // unless set in data_.
                if (s < 48)
                    std::memcpy(sector, fat_.data() + (s - 32) * 512, 512);
                else if (const auto found = data_.find(s); found != data_.end())
                    std::memcpy(sector, found->second.data(), 512);
                else
                    std::memset(sector, 0, 512);
            }
            return true;
        };
    }
    // The table is built on each call, so changes to unreadable_ or the links made before calling
    // are what it sees.
    FatTable Table() { return FatTable(Geometry(), Reader()); }

    static constexpr std::int64_t kVolumeSectors = 32 + 2 * 16 + 2000;
    std::vector<std::uint8_t> boot_;
    std::vector<std::uint8_t> fat_;
    std::map<SectorNumber, std::vector<std::uint8_t>> data_;
    std::set<SectorNumber> unreadable_;
};

// The second argument of Chain is the most clusters the file may take; Chain(3, 2) fails because
// 3, 4, 7 needs three.
TEST_F(FatTableTest, ChainsEndWhereTheyShouldAndNeverLoop) {
    FatTable table = Table();
    const ClusterChain whole = table.Chain(3, 10);
    EXPECT_EQ(whole.clusters, (std::vector<std::uint32_t>{3, 4, 7}));
    EXPECT_EQ(whole.end, ChainEnd::kComplete);
    const ClusterChain loop = table.Chain(10, 100);
    EXPECT_EQ(loop.clusters, (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(loop.end, ChainEnd::kBroken);
    EXPECT_EQ(table.Chain(12, 10).end, ChainEnd::kBroken);
    // A free entry reads 0, which is neither a next cluster nor an end mark.
    EXPECT_EQ(table.Chain(5, 10).end, ChainEnd::kBroken) << "a free cluster ends no chain";
    EXPECT_EQ(table.Chain(3, 2).end, ChainEnd::kBroken) << "longer than the file needs";
    // The free clusters from 3 on: 4, 7 and 8 are in use.
    EXPECT_EQ(table.FreeClustersFrom(3, 5).clusters, (std::vector<std::uint32_t>{3, 5, 6, 9, 13}));
}

TEST_F(FatTableTest, UnreadableFatAndImpossibleGeometryAreSaid) {
    // Sector 32 is the first FAT sector, holding entries 0 to 127 and so the entry of cluster 3.
    unreadable_ = {32};
    FatTable table = Table();
    EXPECT_EQ(table.Chain(3, 10).end, ChainEnd::kUnreadable);
    EXPECT_EQ(table.FreeClustersFrom(3, 5).end, ChainEnd::kUnreadable);

    std::vector<std::uint8_t> rootOutside = boot_;
    // Cluster 5000 lies past the last cluster, 2001.
    StoreLE32(rootOutside.data() + 44, 5000);
    EXPECT_FALSE(ReadFat32Geometry(rootOutside, 0).has_value());
    // One-sector FATs: 32 + 2 * 1 reserved and FAT sectors before the same 2,000 data sectors.
    std::vector<std::uint8_t> fatTooSmall = fixtures::Fat32BootSector(1, 32, 1, 32 + 2 + 2000);
    StoreLE32(fatTooSmall.data() + 44, 2);
    EXPECT_FALSE(ReadFat32Geometry(fatTooSmall, 0).has_value()) << "a FAT of 128 entries for 2,000 clusters";
}

TEST_F(FatTableTest, EntriesThatDoNotFitTheVolumeGiveNoExtentOutsideIt) {
    // The root directory needs an end mark of its own before its entries can be read.
    Link(2, 0x0FFFFFFF); // the root directory, one cluster
    // Clusters 100 to 131 chain to 32 one-sector clusters, the 32 sectors that 2 * 8192 bytes
    // need.
    for (std::uint32_t cluster = 100; cluster < 131; ++cluster)
        Link(cluster, cluster + 1);
    Link(131, 0x0FFFFFFF);
    // 64 * 8192 bytes is 1,024 sectors, but from cluster 1980 only 22 clusters, 1980 to 2001,
    // remain on the volume.
    Entry deleted = ShortEntry("BIG     MDF", 0x20, 1980, 64 * 8192);
    deleted[0] = 0xE5;
    // ClusterSector(2) is the first data sector, 64, where the root directory lives.
    data_[Geometry().ClusterSector(2)] = Directory({
        ShortEntry("LIVE    MDF", 0x20, 100, 2 * 8192),
        deleted,                                              // 1,024 sectors from 22 before the end
        ShortEntry("OUT     MDF", 0x20, 999999, 2 * 8192),    // first cluster beyond the volume
        ShortEntry("ODD     MDF", 0x20, 200, 3 * 8192 + 512), // no database file's size
        ShortEntry("LOOP       ", 0x10, 2, 0),                // a directory that is the root again
    });
    // The reader copies whole sectors, so the 224 bytes of entries and end marker are padded to
    // 512.
    data_[Geometry().ClusterSector(2)].resize(512);

    const std::vector<FileSystemRecord> records = ReadFat32Records(Geometry(), Reader());
    // Only LIVE and BIG come back; OUT, ODD and LOOP give no record, and LOOP must not lead the
    // reader back into the root.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "LIVE.MDF");
    EXPECT_TRUE(records[0].inUse);
    EXPECT_EQ(records[0].extentSource, ExtentSource::kRecorded);
    ASSERT_EQ(records[0].extents.size(), 1u);
    EXPECT_EQ(records[0].extents[0].startSector, Geometry().ClusterSector(100));
    EXPECT_EQ(records[0].CoveredSectors(), 32);

    // The deleted entry lost its first letter to 0xE5 and has no long name, so it reads with '_'
    // in its place.
    EXPECT_EQ(records[1].name, "_IG.MDF");
    EXPECT_FALSE(records[1].inUse);
    EXPECT_EQ(records[1].extentSource, ExtentSource::kAssumed);
    EXPECT_EQ(records[1].sizeBytes, 64 * 8192) << "the size stays what the entry says";
    EXPECT_EQ(records[1].CoveredSectors(), 22) << "only the clusters the volume has";
    for (const FileExtent& extent : records[1].extents)
        EXPECT_LE(extent.startSector + extent.sectors, kVolumeSectors);
}

} // namespace
} // namespace vorthal
