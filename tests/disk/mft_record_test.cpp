// The NTFS file record reader on records built field by field: what an intact record gives,
// and a table of damaged ones, each refused for its own reason.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "disk/mft_record.h"
#include "disk/update_sequence.h"
#include "tests/fixtures/ntfs_file_records.h"

namespace vorthal {
namespace {

using fixtures::BuildFileRecord;
using fixtures::FileRecordSpec;

// 1,000 clusters of 4 KiB; records of 1,024 bytes.
const NtfsGeometry kVolume{0, 8, 1000, 4, 1024};

// Takes the bytes by value. ParseMftRecord writes the sector tails back into the buffer, and this
// way only the copy changes.
MftRecordParse Parse(std::vector<std::uint8_t> bytes) {
    return ParseMftRecord(bytes, kVolume);
}

TEST(MftRecord, IntactRecordGivesNameSizesAndRunsWithItsSectorTailsRestored) {
    FileRecordSpec spec;
    spec.runList = {0x11, 0x08, 0x40, 0x11, 0x08, 0xF0, 0x00}; // 8 clusters at 64, 8 at 48
    std::vector<std::uint8_t> bytes = BuildFileRecord(spec);
    // Before parsing, the last two bytes of the second 512-byte sector hold the update sequence
    // number rather than the sector's own data.
    ASSERT_EQ(LoadLE16(bytes.data() + 1022), spec.updateSequenceNumber);
    // The record is parsed in place: after this call the sector tails in bytes hold the values
    // saved in the update sequence array.
    const MftRecordParse parse = ParseMftRecord(bytes, kVolume);
    ASSERT_EQ(parse.problem, MftRecordProblem::kNone) << DescribeMftRecordProblem(parse.problem);
    const MftRecord& record = parse.record;
    EXPECT_EQ(record.number, 64u);
    EXPECT_EQ(record.sequence, 3);
    EXPECT_TRUE(record.inUse);
    EXPECT_EQ(record.DisplayName(), "Sales.mdf");
    ASSERT_EQ(record.data.size(), 1u);
    const NtfsDataPiece& data = record.data[0];
    // Two runs of 8 clusters at 4,096 bytes each give 16 * 4096 real bytes.
    EXPECT_EQ(data.realBytes, 16 * 4096);
    ASSERT_EQ(data.runs.size(), 2u);
    EXPECT_EQ(data.runs[0].firstCluster, 64);
    // The second run's start is a signed change from the first run's start of 64, which brings it
    // to 48.
    EXPECT_EQ(data.runs[1].firstCluster, 48);
    EXPECT_EQ(data.runs[1].clusterCount, 8);
    EXPECT_EQ(LoadLE16(bytes.data() + 1022), 0) << "the sector's own bytes are back";
}

TEST(MftRecord, DeletedRecordAndExtensionRecordAreRead) {
    FileRecordSpec deleted;
    deleted.inUse = false;
    const MftRecordParse gone = Parse(BuildFileRecord(deleted));
    ASSERT_EQ(gone.problem, MftRecordProblem::kNone);
    EXPECT_FALSE(gone.record.inUse);

    FileRecordSpec extension;
    extension.name.clear();
    // A file reference keeps the record number in its low 48 bits and the sequence in the top 16.
    // This one names record 64, sequence 3.
    extension.baseReference = 64 | (std::uint64_t{3} << 48);
    extension.firstVcn = 16;
    extension.lastVcn = 31;
    // The extension record's piece covers clusters 16 to 31 and states no sizes. The parser still
    // accepts it and keeps its first VCN.
    extension.allocatedBytes = extension.realBytes = extension.initializedBytes = 0;
    const MftRecordParse piece = Parse(BuildFileRecord(extension));
    ASSERT_EQ(piece.problem, MftRecordProblem::kNone);
    EXPECT_EQ(piece.record.baseReference, extension.baseReference);
    ASSERT_EQ(piece.record.data.size(), 1u);
    EXPECT_EQ(piece.record.data[0].firstVcn, 16);
}

struct DamagedRecord {
    const char* name;
    // The damage function gets both the description and the bytes. It can poke bytes directly or
    // change the description and rebuild.
    void (*damage)(FileRecordSpec& spec, std::vector<std::uint8_t>& bytes);
    MftRecordProblem problem;
};

// Rebuilds the bytes after the record description was changed.
void Rebuild(FileRecordSpec& spec, std::vector<std::uint8_t>& bytes) {
    bytes = BuildFileRecord(spec);
}

class DamagedRecords : public ::testing::TestWithParam<DamagedRecord> {};

TEST_P(DamagedRecords, AreRefusedForTheirReason) {
    FileRecordSpec spec;
    std::vector<std::uint8_t> bytes = BuildFileRecord(spec);
    GetParam().damage(spec, bytes);
    const MftRecordParse parse = Parse(bytes);
    EXPECT_EQ(parse.problem, GetParam().problem) << DescribeMftRecordProblem(parse.problem);
    // A refused record gives no data pieces, so callers cannot use runs from a record that failed.
    EXPECT_TRUE(parse.record.data.empty());
}

// Each case starts from the default record. TornSector flips the last byte of the second sector so
// it no longer matches the update sequence number. UpdateSequenceTooLong writes 7 as the array
// count at offset 6, where 1,024-byte records need one check value plus one per 512-byte sector,
// that is 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRecords,
    ::testing::Values(DamagedRecord{"NoSignature",
                                    [](FileRecordSpec&, std::vector<std::uint8_t>& b) {
                                        std::memcpy(b.data(), "BAAD", 4);
                                    },
                                    MftRecordProblem::kNoSignature},
                      DamagedRecord{"TornSector",
                                    [](FileRecordSpec&, std::vector<std::uint8_t>& b) { b[1023] ^= 0xFF; },
                                    MftRecordProblem::kTornRecord},
                      DamagedRecord{
                          "UpdateSequenceTooLong",
                          [](FileRecordSpec&, std::vector<std::uint8_t>& b) { StoreLE16(b.data() + 6, 7); },
                          MftRecordProblem::kBadUpdateSequence},
                      DamagedRecord{
                          "UpdateSequenceOutsideTheSector",
                          [](FileRecordSpec&, std::vector<std::uint8_t>& b) { StoreLE16(b.data() + 4, 506); },
                          MftRecordProblem::kBadUpdateSequence},
                      DamagedRecord{"AllocatedSizeIsNotTheRecords",
                                    [](FileRecordSpec&, std::vector<std::uint8_t>& b) {
                                        // Offset 28 holds the allocated size of the record. 4096
                                        // does not match the 1,024 bytes of the volume's records.
                                        StoreLE32(b.data() + 28, 4096);
                                    },
                                    MftRecordProblem::kBadHeader},
                      DamagedRecord{"FirstAttributeBeyondTheUsedPart",
                                    [](FileRecordSpec&, std::vector<std::uint8_t>& b) {
                                        // Offset 20 holds where the first attribute starts. 1000
                                        // lies beyond the used part of the record.
                                        StoreLE16(b.data() + 20, 1000);
                                    },
                                    MftRecordProblem::kBadHeader},
                      DamagedRecord{"AttributeLeavesTheRecord",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        // The length field at offset 4 of the data attribute is
                                        // set to 2000, which reaches past the 1,024-byte record.
                                        StoreLE32(b.data() + fixtures::DataAttributeOffset(s) + 4, 2000);
                                    },
                                    MftRecordProblem::kBadAttribute},
                      DamagedRecord{"FileNameLeavesItsAttribute",
                                    [](FileRecordSpec&, std::vector<std::uint8_t>& b) {
                                        // Writes 200 at a fixed offset inside the file-name
                                        // attribute, so that the name reaches past the end of the
                                        // attribute.
                                        b[0x38 + 0x60 + 24 + 64] = 200;
                                    },
                                    MftRecordProblem::kBadAttribute},
                      DamagedRecord{"RunListLeavesTheAttribute",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        // The third run has no bytes for its start and the list
                                        // has no terminator, so decoding would run off the end of
                                        // the attribute.
                                        s.runList = {0x11, 0x01, 0x40, 0x11, 0x01, 0x01, 0x11, 0x01};
                                        Rebuild(s, b);
                                    },
                                    MftRecordProblem::kBadRunList},
                      DamagedRecord{"RunsDoNotCoverTheirStretch",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        // The stretch is declared as ending at VCN 20, while the
                                        // runs cover a different number of clusters.
                                        s.lastVcn = 20;
                                        Rebuild(s, b);
                                    },
                                    MftRecordProblem::kBadRunList},
                      DamagedRecord{"RunGoesBelowClusterZero",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        // The first run starts at cluster 16. The second run's
                                        // negative change is larger than 16, so its start would
                                        // fall below cluster 0.
                                        s.runList = {0x11, 0x08, 0x10, 0x11, 0x08, 0xE0, 0x00};
                                        Rebuild(s, b);
                                    },
                                    MftRecordProblem::kBadRunList},
                      DamagedRecord{"RunBeyondTheVolume",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        s.runList = {0x21, 0x10, 0xDE, 0x03,
                                                     0x00}; // 16 clusters at 990 of 1,000
                                        Rebuild(s, b);
                                    },
                                    MftRecordProblem::kRunOutsideVolume},
                      DamagedRecord{"AllocatedSizeBeyondTheVolume",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        // 2,000 clusters are allocated on a volume of 1,000
                                        // clusters.
                                        s.allocatedBytes = 2000 * 4096;
                                        Rebuild(s, b);
                                    },
                                    MftRecordProblem::kSizeBeyondVolume},
                      DamagedRecord{"SizeBeyondWhatIsAllocated",
                                    [](FileRecordSpec& s, std::vector<std::uint8_t>& b) {
                                        // One cluster more real data than is allocated is reported
                                        // under the same problem as a size beyond the volume.
                                        s.realBytes = s.allocatedBytes + 4096;
                                        Rebuild(s, b);
                                    },
                                    MftRecordProblem::kSizeBeyondVolume}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Each case applies the array to a cut copy of a good record. A refused record must come back byte
// for byte as it was, so the check happens before any tail is restored.
TEST(UpdateSequence, RefusesRecordsItDoesNotFitAndLeavesThemUnchanged) {
    const std::vector<std::uint8_t> good = BuildFileRecord({});
    struct Case {
        const char* name;
        std::size_t size;
        void (*damage)(std::vector<std::uint8_t>&);
        UpdateSequenceResult result;
    };
    // A 512-byte cut keeps the count of 3 meant for two sectors, and 1,000 bytes is not a whole
    // number of sectors: both are kBadArray. Zeroing byte 1022 breaks the second sector's match
    // with the sequence number.
    const Case cases[] = {
        {"intact", 1024, [](std::vector<std::uint8_t>&) {}, UpdateSequenceResult::kApplied},
        {"odd array offset", 1024, [](std::vector<std::uint8_t>& b) { StoreLE16(b.data() + 4, 0x31); },
         UpdateSequenceResult::kBadArray},
        {"count of another record size", 512, [](std::vector<std::uint8_t>&) {},
         UpdateSequenceResult::kBadArray},
        {"not whole sectors", 1000, [](std::vector<std::uint8_t>&) {}, UpdateSequenceResult::kBadArray},
        {"second sector torn", 1024, [](std::vector<std::uint8_t>& b) { b[1022] = 0; },
         UpdateSequenceResult::kTornSector},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.size));
        c.damage(bytes);
        const std::vector<std::uint8_t> before = bytes;
        EXPECT_EQ(ApplyUpdateSequence(bytes), c.result) << c.name;
        if (c.result != UpdateSequenceResult::kApplied) {
            EXPECT_EQ(bytes, before) << c.name;
        }
    }
}

// Each run's start is a signed change from the previous real run's start. With sparse runs
// allowed, a header without start bytes gives a sparse run and leaves that start where it was.
TEST(RunList, DecodesChangesSparseRunsAndRefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> list;
        SparseRuns sparse;
        std::optional<std::vector<std::int64_t>> firstClusters; // -1 for a sparse run
    };
    // In the first case the second run's negative change takes the start from 100 to 40. In the
    // second case the sparse run leaves the base at 100, so a change of 2 gives 102. A count of
    // zero clusters, a number of nine bytes, a list with no terminator and a number cut off by the
    // end of the list are each refused whole.
    const std::vector<Case> cases = {
        {"absolute then negative change",
         {0x21, 0x02, 0x64, 0x00, 0x11, 0x01, 0xC4, 0x00},
         SparseRuns::kRefused,
         std::vector<std::int64_t>{100, 40}},
        {"sparse run keeps the previous cluster",
         {0x11, 0x01, 0x64, 0x01, 0x05, 0x11, 0x01, 0x02, 0x00},
         SparseRuns::kAllowed,
         std::vector<std::int64_t>{100, -1, 102}},
        {"sparse run refused", {0x01, 0x05, 0x00}, SparseRuns::kRefused, std::nullopt},
        {"zero clusters", {0x11, 0x00, 0x64, 0x00}, SparseRuns::kRefused, std::nullopt},
        {"nine-byte number", {0x19, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x00}, SparseRuns::kRefused, std::nullopt},
        {"no terminator", {0x11, 0x01, 0x64}, SparseRuns::kRefused, std::nullopt},
        {"number leaves the list", {0x21, 0x02, 0x64}, SparseRuns::kRefused, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto runs = DecodeRunList(c.list, c.sparse);
        ASSERT_EQ(runs.has_value(), c.firstClusters.has_value()) << c.name;
        if (!runs)
            continue;
        std::vector<std::int64_t> clusters;
        for (const DataRun& run : *runs)
            clusters.push_back(run.sparse ? -1 : run.firstCluster);
        EXPECT_EQ(clusters, *c.firstClusters) << c.name;
    }
}

} // namespace
} // namespace vorthal
