/*
 * Finds the file-system records of the session's source. It picks the volume starts, opens a
 * record search over those volumes and stores the records their live structures give. Only when
 * some listed database file still has no record at its start sector does it also read the volumes'
 * sector ranges below a bound. FindFileSystemRecords runs this whole path with no bound, while
 * SearchSectorsBefore takes the bound so that a caller can limit the extra pass.
 */
#include "workflow/file_system_records.h"

#include <algorithm>
#include <limits>

#include "analysis/database_catalogue.h"
#include "analysis/record_placement.h"
#include "scan/gauge_percent.h"

namespace vorthal {
namespace {

// The read size used inside a failed window, so that a bad sector costs at most 128 sectors of
// inspection rather than the whole window.
constexpr std::int64_t kPieceSectors = 128;

bool EveryDatabaseFileHasARecord(Session& session, Observer& observer) {
    const std::vector<DatabaseFileRow> rows =
        ListDatabaseFiles(session.fragments, session.ContentFileMode(), session, observer);
    // all_of is true on an empty list, so no extra pass is made when no database file is listed.
    return std::all_of(rows.begin(), rows.end(), [&](const DatabaseFileRow& row) {
        return !RecordsStartingAt(session.fileSystemRecords, row.startSector).empty();
    });
}

// Reads the range window by window; a window that fails is read in pieces, and a piece that
// still fails is passed over.
void InspectRange(Session& session, FileSystemRecordSearch& search, SectorNumber first, SectorNumber end,
                  Observer& observer) {
    // One buffer serves every read, so each read overwrites the bytes inspected before it.
    const std::span<std::uint8_t> buffer = session.transferBuffer.Bytes();
    for (SectorNumber window = first; window < end; window += kTransferSectors) {
        // Example: for the range 1000..5000, the window at 3000 shows 50 percent.
        observer.SetGauge(RoundedPercent(window - first, end - first));
        // The last window is shortened so that it ends at `end`.
        const std::int64_t count = std::min(kTransferSectors, end - window);
        if (session.ReadSourceSectors(static_cast<std::int32_t>(count), buffer.data(), window)) {
            search.Inspect(window, Bytes(buffer.data(), static_cast<std::size_t>(count) * kSectorSize));
            continue;
        }
        // Example: a failed window of 300 sectors is retried as pieces of 128, 128 and 44 sectors.
        for (SectorNumber piece = window; piece < window + count; piece += kPieceSectors) {
            const std::int64_t sectors = std::min(kPieceSectors, window + count - piece);
            if (session.ReadSourceSectors(static_cast<std::int32_t>(sectors), buffer.data(), piece))
                search.Inspect(piece, Bytes(buffer.data(), static_cast<std::size_t>(sectors) * kSectorSize));
        }
    }
    observer.SetGauge(100);
}

} // namespace

std::vector<SectorNumber> SourceVolumeStarts(const Session& session) {
    // A source with a file system of its own is read as one volume at its sector 0.
    if (session.dataSource.hasFileSystem)
        return {0};
    std::vector<SectorNumber> starts;
    for (const SourceRegion& region : session.sourceLayout.regions)
        starts.push_back(region.firstSector);
    // A whole disk without a partition table may hold one volume from its sector 0.
    if (starts.empty())
        starts.push_back(0);
    return starts;
}

std::unique_ptr<FileSystemRecordSearch> StartRecordSearch(Session& session) {
    auto search = std::make_unique<FileSystemRecordSearch>(session.SourceRangeReader());
    bool any = false;
    for (const SectorNumber start : SourceVolumeStarts(session))
        any = search->AddVolume(start) || any;
    if (!any)
        return nullptr;
    search->ReadLiveStructures();
    return search;
}

void SearchSectorsBefore(Session& session, FileSystemRecordSearch& search, SectorNumber before,
                         Observer& observer) {
    for (const std::string& problem : search.Problems())
        observer.AppendLog(LogPane::Scan, problem);
    session.fileSystemRecords = search.Records();
    const auto ranges = search.SectorRanges();
    // The pass is skipped when no range starts below the bound or when every listed file already
    // has a record; otherwise each range is clipped to end at the bound.
    const bool unread =
        std::any_of(ranges.begin(), ranges.end(), [&](const auto& range) { return range.first < before; });
    if (!unread || EveryDatabaseFileHasARecord(session, observer))
        return;
    for (const auto& [first, end] : ranges) {
        if (first < before)
            InspectRange(session, search, first, std::min(end, before), observer);
    }
    // The records are taken again, so that those found in the inspected ranges join the session's.
    session.fileSystemRecords = search.Records();
}

void FindFileSystemRecords(Session& session, Observer& observer) {
    // Cleared first, so that a source without a volume leaves no records from before.
    session.fileSystemRecords.clear();
    const std::unique_ptr<FileSystemRecordSearch> search = StartRecordSearch(session);
    if (search)
        SearchSectorsBefore(session, *search, std::numeric_limits<SectorNumber>::max(), observer);
}

} // namespace vorthal
