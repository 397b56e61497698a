// The files an NTFS volume still records: the records of its live master file table, read
// along the table's own run list, and records found by their signature anywhere else on the
// volume (a quick format writes a new table over the start of the old one and leaves the rest;
// a deleted file's record stays until the table reuses it). Only records of files of a
// database file's size are kept, with the extension records that carry the rest of a long
// run list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "disk/file_system_record.h"
#include "disk/mft_record.h"
#include "disk/ntfs_geometry.h"

namespace vorthal {

class NtfsRecordCollector {
  public:
    explicit NtfsRecordCollector(const NtfsGeometry& geometry) : geometry_(geometry) {}

    // Reads every record of the live $MFT. False when the $MFT's own record cannot be read
    // or parsed; what the table held up to an unreadable stretch is kept.
    bool ReadLiveMft(const SectorRangeReader& read);

    // Looks for records in sectors of the source that were read anyway (the scan's windows):
    // `sectors` holds whole sectors from `start` on. Records of the live table, already
    // read, are passed over.
    void Inspect(SectorNumber start, Bytes sectors);

    // The files found, one per base record with content on the volume.
    std::vector<FileSystemRecord> Records() const;

    // Records that carried the signature but could not be read, by what was wrong with them.
    const std::map<MftRecordProblem, std::int64_t>& Damaged() const { return damaged_; }

  private:
    struct Found {
        MftRecord record;
        SectorNumber sector = 0;
        bool live = false;
    };
    void Take(MutableBytes bytes, SectorNumber sector, bool live);
    bool InLiveTable(SectorNumber sector) const;
    FileSystemRecord Assemble(const Found& base) const;
    std::vector<NtfsDataPiece> PiecesOf(const Found& base) const;

    NtfsGeometry geometry_;
    std::vector<Found> found_;
    // Sector ranges [first, end) of the live table, sorted.
    std::vector<std::pair<SectorNumber, SectorNumber>> liveTable_;
    std::map<MftRecordProblem, std::int64_t> damaged_;
};

} // namespace vorthal
