// Session: the process-wide state of one recovery, which the window owns for its whole life
// and tests create as they like. It is a plain aggregate of the parts each step works on; the
// few methods here tie parts together where a step uses several of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis_state.h"
#include "analysis/split_page_repair.h"
#include "assembly/free_space_tail_search.h"
#include "base/observer.h"
#include "catalogue/content_file.h"
#include "catalogue/fragment_reader.h"
#include "catalogue/scan_info_file.h"
#include "disk/data_source_state.h"
#include "disk/file_system_record.h"
#include "disk/free_space_map.h"
#include "disk/sector_access.h"
#include "disk/sector_device.h"
#include "disk/source_layout.h"
#include "disk/source_selection.h"
#include "disk/stable_buffer.h"
#include "scan/fragment_list.h"
#include "scan/page_order_index.h"
#include "scan/scan_loop.h"

namespace vorthal {

// A buffer of kTransferBufferBytes, allocated once and never cleared: clearing 6 MiB for nothing
// costs as much as reading it from the page cache. The scan reads straight into it.
class TransferBuffer : public StableBuffer {
  public:
    TransferBuffer() : StableBuffer(kTransferBufferBytes) {}
};

class Session final : public FragmentSectorReader {
public:
    explicit Session(std::unique_ptr<DeviceOpener> opener);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The data source: what source selection decided, the controls of tab I it filled, and the
    // sector access over the devices the opener gives.
    std::unique_ptr<DeviceOpener> deviceOpener;
    DataSourceState dataSource;
    SourceControls sourceControls;
    SectorAccess sectorAccess;
    FreeSpaceMap freeSpaceMap;
    // The regions of the source and their cluster grids: the partition's own, or those of every
    // partition of a whole disk. Read when a scan starts.
    SourceLayout sourceLayout;
    // The scan's read window and the one read ahead, kTransferBufferBytes each, allocated once.
    TransferBuffer transferBuffer;
    TransferBuffer readAheadBuffer;

    // What the scans found.
    FragmentList fragments;
    PageOrderIndex pageOrderIndex;
    std::uint16_t targetFileNumber = 1;
    // False while a scan runs and no stop was asked for; the window's STOP sets it.
    std::atomic<bool> scanStopped{true};

    // What the file systems of the source still record of database-sized files (NTFS file
    // records, FAT directory entries), by which a database file can be placed exactly: read
    // with every scan while useFileSystemRecords is set, and for a saved scan by
    // FindFileSystemRecords.
    bool useFileSystemRecords = true;
    std::vector<FileSystemRecord> fileSystemRecords;

    // The fragment content file opened last; while one is open every fragment read uses it.
    ContentFile contentFile;

    // The database file under analysis: AnalysedFile, FragmentState, PageMap, combination list.
    AnalysisState analysis;

    SourceSelection Selection(Observer& observer) { return {dataSource, sectorAccess, sourceControls, observer}; }

    // Reads sourceLayout for the chosen source: the partition's boot sector as source selection
    // parsed it, or the partition table and boot sectors of a whole disk.
    void ReadSourceLayout();
    // Where cluster boundaries can cut pages: the file systems' grids of sourceLayout, a grid
    // inferred from where the fragments outside them start, or the step.
    SplitGrids SplitGridsFor(std::int64_t stepSectors) const;
    // Where the tails of split checksum pages may be looked for: the regions of sourceLayout
    // and the clusters their file systems do not use (the partition source's, or those of each
    // partition of a whole disk). A free-space map is read on first use only (most builds never
    // need one), through `observer`, which must outlive the scope.
    FreeSpaceScope TailSearchScope(Observer& observer);
    // Sectors per cluster for the split-page repair: the content file's saved value in content
    // mode, otherwise the data source's (which the scan sets from its step).
    std::int64_t RepairSectorsPerCluster() const;

    // A whole scan with these options; the target file number is taken from the options.
    // With a continuation, the scan continues where an earlier one stood and keeps checkpoints.
    ScanEnd RunScan(const ScanOptions& options, ScanObserver& observer,
                    const ScanContinuation& continuation = {});

    // ContentFileMode.
    bool ContentFileMode() const { return contentFile.Mode(); }
    bool ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                             std::uint8_t* destination) override;
    // From the data source in one request; from a content file page by page, as it is stored.
    bool ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage, std::int64_t pageCount,
                           std::uint8_t* destination) override;
    // The chosen data source and the content file in use.
    ReadOrigin Origin() const override;
    // Why `output` must not be written while this session reads its sources; see OutputRefusal.
    std::optional<std::string> OutputRefusal(const std::filesystem::path& output) const;

    // Both saves refuse an output that OutputRefusal names before anything is written.
    std::optional<ScanInfoError> SaveScanInfo(const std::filesystem::path& path) const;
    // Replaces the FragmentList with the file's lines and rebuilds the PageOrderIndex; on an
    // error nothing changes.
    std::optional<ScanInfoError> OpenScanInfo(const std::filesystem::path& path);
    // Puts `replacement` in place of the FragmentList (the lines of a file just read) and rebuilds
    // the PageOrderIndex; what was learned of the old list is forgotten.
    std::optional<ScanInfoError> ReplaceFragments(FragmentList replacement);
    // Draws a key and writes the content file of every fragment from the data source.
    bool SaveContentFile(const std::filesystem::path& path, Observer& observer);
    // Opens a content file for the current FragmentList; see ContentFile::Open.
    std::optional<std::string> OpenContentFile(const std::filesystem::path& path);

    // ReadSectors that fails rather than deliver fewer sectors than asked for.
    bool ReadSourceSectors(std::int32_t count, std::uint8_t* destination, SectorNumber start);
    // The same for requests of any size, as the file-system records read.
    SectorRangeReader SourceRangeReader();
};

} // namespace vorthal
