// One NTFS file record (an entry of the master file table), in use or deleted: its names
// ($FILE_NAME) and where the content of its unnamed $DATA attribute lies on the volume. The
// parser is pure: it works on the record's bytes and checks every field it uses against the
// record and the volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "disk/ntfs_geometry.h"
#include "disk/ntfs_runs.h"

namespace vorthal {

// File names in their name spaces: 0 POSIX, 1 Win32, 2 DOS (8.3), 3 Win32 and DOS in one.
inline constexpr std::uint8_t kDosNameSpace = 2;

struct NtfsFileName {
    std::uint64_t parentReference = 0;
    std::string name; // UTF-8
    std::uint8_t nameSpace = 0;
};

// One non-resident unnamed $DATA attribute: the stretch of virtual clusters firstVcn to
// lastVcn of the content. A long run list may be spread over several records, each holding a
// stretch; the stretch that starts at 0 holds the sizes.
struct NtfsDataPiece {
    std::int64_t firstVcn = 0;
    std::int64_t lastVcn = -1;
    std::vector<DataRun> runs;
    std::int64_t allocatedBytes = 0;
    std::int64_t realBytes = 0;
    std::int64_t initializedBytes = 0;
    bool compressed = false;
    bool encrypted = false;
};

struct MftRecord {
    std::uint32_t number = 0; // as the record states it
    std::uint16_t sequence = 0;
    bool inUse = false;
    bool directory = false;
    std::uint64_t baseReference = 0; // 0 for a base record; else the record it extends
    std::vector<NtfsFileName> names;
    std::vector<NtfsDataPiece> data;
    bool residentData = false;
    bool hasAttributeList = false;

    // The name to show: the first long name, else a DOS name, else empty.
    std::string DisplayName() const;
};

enum class MftRecordProblem {
    kNone,
    kNoSignature,       // does not begin with "FILE"
    kBadUpdateSequence, // the update sequence array does not fit the record
    kTornRecord,        // a sector does not carry the update sequence number
    kBadHeader,         // sizes or the first attribute offset do not fit the record
    kBadAttribute,      // an attribute's length, name or value leaves the record
    kBadRunList,        // a run list is damaged or does not cover its stretch
    kRunOutsideVolume,  // a run names clusters beyond the end of the volume
    kSizeBeyondVolume,  // the content sizes are impossible or larger than the volume
};

const char* DescribeMftRecordProblem(MftRecordProblem problem);

struct MftRecordParse {
    MftRecordProblem problem = MftRecordProblem::kNone;
    MftRecord record; // valid when problem is kNone
};

// Parses the record in `bytes` (geometry.recordBytes long); the update sequence is applied in
// place first.
MftRecordParse ParseMftRecord(MutableBytes bytes, const NtfsGeometry& geometry);

} // namespace vorthal
