/*
 * Collects file records and builds files from them. ReadLiveMft maps the table's own run list to
 * source sectors and passes each record slot to Take. Inspect passes signed records outside those
 * ranges to Take, so it relies on ReadLiveMft having run first. Take keeps worthwhile records in
 * found_ and counts damaged ones. Records chains each base record's $DATA pieces with those of its
 * extensions into sector extents.
 */
#include "disk/ntfs_records.h"

#include <algorithm>
#include <cstring>

namespace vorthal {
namespace {

// The live table is read this many bytes at a time.
constexpr std::int64_t kTableChunkBytes = 1 << 20;
constexpr std::uint64_t kRecordNumberMask = (std::uint64_t{1} << 48) - 1;

std::int64_t SectorsOf(std::int64_t bytes) {
    // Rounds up, so 1,025 bytes take 3 sectors.
    return (bytes + static_cast<std::int64_t>(kSectorSize) - 1) / static_cast<std::int64_t>(kSectorSize);
}

// The pieces' runs as extents of the file, cut at `sectors` sectors.
std::vector<FileExtent> PieceExtents(const NtfsGeometry& geometry, const std::vector<NtfsDataPiece>& pieces,
                                     std::int64_t sectors) {
    std::vector<FileExtent> extents;
    for (const NtfsDataPiece& piece : pieces) {
        // Each piece starts at its own first virtual cluster, and its runs follow on from there.
        // Example: with 8 sectors per cluster and 20 sectors wanted, a 3-cluster run of 24 sectors
        // yields an extent of 20.
        std::int64_t fileSector = piece.firstVcn * geometry.sectorsPerCluster;
        for (const DataRun& run : piece.runs) {
            if (fileSector >= sectors)
                return extents;
            const std::int64_t take =
                std::min(run.clusterCount * geometry.sectorsPerCluster, sectors - fileSector);
            extents.push_back(
                {fileSector, run.sparse ? -1 : geometry.ClusterSector(run.firstCluster), take, run.sparse});
            fileSector += take;
        }
    }
    return extents;
}

bool WorthKeeping(const MftRecord& record) {
    if (record.baseReference != 0)
        return !record.data.empty(); // an extension may carry part of a long run list
    if (record.names.empty())
        return false;
    // With an attribute list, the $DATA pieces may lie in extension records, so the base record is
    // kept without a size check.
    if (record.hasAttributeList)
        return true;
    return std::any_of(record.data.begin(), record.data.end(), [](const NtfsDataPiece& piece) {
        return piece.firstVcn == 0 && HasDatabaseFileSize(piece.realBytes);
    });
}

} // namespace

void NtfsRecordCollector::Take(MutableBytes bytes, SectorNumber sector, bool live) {
    MftRecordParse parse = ParseMftRecord(bytes, geometry_);
    if (parse.problem != MftRecordProblem::kNone) {
        // A missing signature is not counted. Only records that carried the signature but failed a
        // later check are counted.
        if (parse.problem != MftRecordProblem::kNoSignature)
            ++damaged_[parse.problem];
        return;
    }
    if (WorthKeeping(parse.record))
        found_.push_back({std::move(parse.record), sector, live});
}

bool NtfsRecordCollector::ReadLiveMft(const SectorRangeReader& read) {
    const auto recordBytes = static_cast<std::int64_t>(geometry_.recordBytes);
    std::vector<std::uint8_t> own(geometry_.recordBytes);
    if (!read(geometry_.ClusterSector(geometry_.mftCluster), SectorsOf(recordBytes), own.data()))
        return false;
    const MftRecordParse parse = ParseMftRecord(own, geometry_);
    // Only the front piece's runs locate the table, and it must start at VCN 0 because that
    // stretch holds the sizes.
    if (parse.problem != MftRecordProblem::kNone || parse.record.data.empty() ||
        parse.record.data.front().firstVcn != 0)
        return false;
    const NtfsDataPiece& table = parse.record.data.front();
    // Example: 10,500 initialized bytes with 1,024-byte records give 10 records, or 10,240 bytes.
    // The partial record beyond them is not read.
    const std::int64_t tableBytes = table.initializedBytes / recordBytes * recordBytes;
    const std::vector<FileExtent> extents = PieceExtents(geometry_, {table}, SectorsOf(tableBytes));
    for (const FileExtent& extent : extents) {
        if (!extent.sparse)
            liveTable_.emplace_back(extent.startSector, extent.startSector + extent.sectors);
    }
    std::sort(liveTable_.begin(), liveTable_.end());
    // Takes the largest whole number of records within 1 MiB, with at least one. Record sizes are
    // multiples of 512, so every chunk begins on a sector.
    const std::int64_t chunkBytes = std::max(recordBytes, kTableChunkBytes / recordBytes * recordBytes);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunkBytes));
    for (std::int64_t offset = 0; offset < tableBytes; offset += chunkBytes) {
        const std::int64_t bytes = std::min(chunkBytes, tableBytes - offset);
        const std::int64_t firstSector = offset / static_cast<std::int64_t>(kSectorSize);
        if (!ReadFileSectors(extents, firstSector, SectorsOf(bytes), chunk.data(), read))
            continue; // an unreadable stretch of the table costs its records only
        for (std::int64_t at = 0; at < bytes; at += recordBytes) {
            const std::int64_t fileSector = firstSector + at / static_cast<std::int64_t>(kSectorSize);
            auto where = std::upper_bound(
                extents.begin(), extents.end(), fileSector,
                [](std::int64_t s, const FileExtent& e) { return s < e.fileSector + e.sectors; });
            const SectorNumber sector = where->startSector + (fileSector - where->fileSector);
            Take(MutableBytes(chunk).subspan(static_cast<std::size_t>(at), geometry_.recordBytes), sector,
                 true);
        }
    }
    return true;
}

bool NtfsRecordCollector::InLiveTable(SectorNumber sector) const {
    auto after = std::upper_bound(liveTable_.begin(), liveTable_.end(),
                                  std::make_pair(sector, SectorNumber{INT64_MAX}));
    // prev(after) is the last range that starts at or before sector. Example: with ranges
    // [100,200) and [300,400), sector 250 gets [100,200), and 250 is not below 200, so it is not
    // live.
    return after != liveTable_.begin() && sector < std::prev(after)->second;
}

void NtfsRecordCollector::Inspect(SectorNumber start, Bytes sectors) {
    const SectorNumber volumeEnd = geometry_.ClusterSector(geometry_.totalClusters);
    std::vector<std::uint8_t> copy(geometry_.recordBytes);
    // Every sector boundary is tried. A record that would run past the buffer's end is not
    // examined here.
    for (std::size_t at = 0; at + geometry_.recordBytes <= sectors.size(); at += kSectorSize) {
        if (std::memcmp(sectors.data() + at, "FILE", 4) != 0)
            continue;
        const SectorNumber sector = start + static_cast<SectorNumber>(at / kSectorSize);
        // Live-table sectors were already taken by ReadLiveMft, so taking them again would
        // duplicate them in found_.
        if (sector < geometry_.volumeStart || sector >= volumeEnd || InLiveTable(sector))
            continue;
        // Parsing applies the update sequence in place, so the record is copied out of the
        // read-only buffer first.
        std::memcpy(copy.data(), sectors.data() + at, copy.size());
        Take(copy, sector, false);
    }
}

std::vector<NtfsDataPiece> NtfsRecordCollector::PiecesOf(const Found& base) const {
    std::vector<NtfsDataPiece> pieces = base.record.data;
    // Builds the reference the way extensions store it: the record number in the low 48 bits and
    // the sequence in the high 16. An extension of a reused record with another sequence does not
    // match.
    const std::uint64_t reference = base.record.number | (std::uint64_t{base.record.sequence} << 48);
    for (const Found& other : found_) {
        const std::uint64_t of = other.record.baseReference;
        if (of != 0 && of == reference)
            pieces.insert(pieces.end(), other.record.data.begin(), other.record.data.end());
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const NtfsDataPiece& a, const NtfsDataPiece& b) { return a.firstVcn < b.firstVcn; });
    // The stretches that follow one another from cluster 0; a duplicate or a hole ends them.
    std::vector<NtfsDataPiece> chained;
    for (const NtfsDataPiece& piece : pieces) {
        const std::int64_t next = chained.empty() ? 0 : chained.back().lastVcn + 1;
        // Example: pieces 0-99, 100-199, 100-199 and 250-300 chain the first two. The duplicate
        // meets next 200 and is skipped, as is 250. Which duplicate is kept depends on the order
        // the sort leaves them in.
        if (piece.firstVcn == next)
            chained.push_back(piece);
    }
    return chained;
}

FileSystemRecord NtfsRecordCollector::Assemble(const Found& base) const {
    const std::vector<NtfsDataPiece> pieces = PiecesOf(base);
    FileSystemRecord file;
    // A file with no extents comes back here, and Records drops it.
    if (pieces.empty() || !HasDatabaseFileSize(pieces.front().realBytes) || pieces.front().compressed ||
        pieces.front().encrypted)
        return file;
    file.kind = RecordKind::kNtfsFileRecord;
    file.name = base.record.DisplayName();
    file.sizeBytes = pieces.front().realBytes;
    file.inUse = base.record.inUse;
    file.location = "MFT record " + std::to_string(base.record.number) + " at sector " +
                    std::to_string(base.sector) + (base.live ? "" : " (outside the live MFT)");
    file.extents = PieceExtents(geometry_, pieces, SectorsOf(file.sizeBytes));
    return file;
}

std::vector<FileSystemRecord> NtfsRecordCollector::Records() const {
    std::vector<FileSystemRecord> files;
    for (const Found& found : found_) {
        // Extension records contribute only through their base record's PiecesOf.
        if (found.record.baseReference != 0)
            continue;
        FileSystemRecord file = Assemble(found);
        if (!file.extents.empty())
            files.push_back(std::move(file));
    }
    return files;
}

} // namespace vorthal
