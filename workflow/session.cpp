/*
 * Implements the session methods that tie its parts together: reading the source layout, building
 * the split grids and the tail-search scope, running a scan, sector reads, and saving or opening
 * scan info and content files. Source reads end in ReadSourceSectors, and SourceRangeReader splits
 * large requests into pieces it can take. While a content file is open, fragment reads go to that
 * file instead of the source. RunScan reads the layout before scanning, so later grid and scope
 * calls use the layout of the chosen source.
 */
#include "workflow/session.h"

#include <climits>
#include <algorithm>
#include <cstdlib>
#include <new>

#include "disk/deadline_sector_device.h"
#include "disk/output_guard.h"
#include "disk/partition_free_space.h"
#include "scan/source_reads.h"
#include "workflow/file_system_records.h"

namespace vorthal {
Session::Session(std::unique_ptr<DeviceOpener> opener)
    : deviceOpener(std::move(opener)),
      sectorAccess(dataSource, *deviceOpener) {}

void Session::ReadSourceLayout() {
    // The layout is cleared first, so an unchosen source or a failed disk parse keeps no regions
    // from an earlier source.
    sourceLayout = {};
    if (!dataSource.sourceChosen) return;
    // Source selection has already parsed a partition source's boot sector, so its layout is built
    // from those values without a read.
    if (dataSource.hasFileSystem) {
        BootSectorLayout fileSystem;
        fileSystem.fileSystemName = dataSource.fileSystemName;
        fileSystem.sectorsPerCluster = dataSource.fileSystemClusterSectors;
        fileSystem.dataStartSector = dataSource.dataStartSector;
        sourceLayout = PartitionSourceLayout(fileSystem, dataSource.sizeSectors);
        return;
    }
    const DiskSectorReader read = [this](SectorNumber first, std::int64_t count, std::uint8_t* destination) {
        // ReadSourceSectors takes an int32 count, so a larger request fails here instead of being
        // truncated by the cast.
        return count <= INT32_MAX && ReadSourceSectors(static_cast<std::int32_t>(count), destination, first);
    };
    Parsed<SourceLayout> layout = ReadDiskLayout(read, dataSource.sizeSectors);
    if (layout) {
        sourceLayout = std::move(*layout.value);
    } else {
        // A disk layout that cannot be parsed leaves an empty layout, with the parse error kept as
        // a note.
        sourceLayout.notes.push_back(layout.error);
    }
}

SplitGrids Session::SplitGridsFor(std::int64_t stepSectors) const {
    std::vector<SectorNumber> starts;
    for (std::size_t line = 0; line < fragments.Count(); ++line) {
        const FragmentNumbers* numbers = fragments.Numbers(line);
        // Lines without numbers are skipped, and starts that a known grid already covers are left
        // out of the inference.
        if (numbers != nullptr && !sourceLayout.GridAt(numbers->startSector).Known())
            starts.push_back(numbers->startSector);
    }
    return SplitGrids(stepSectors, sourceLayout, InferClusterGrid(starts));
}

FreeSpaceScope Session::TailSearchScope(Observer& observer) {
    FreeSpaceScope scope;
    scope.layout = sourceLayout;
    scope.sourceSectors = dataSource.sizeSectors;
    // Each map is read on first use. One that cannot be read stays empty: every cluster then
    // counts as free, which costs reading but loses nothing, since a tail is taken only when its
    // page verifies.
    if (dataSource.hasFileSystem) {
        // The shared pointer lets every copy of the lambda use the same map, which is built once
        // on the first call.
        auto map = std::make_shared<std::optional<FreeSpaceMap>>();
        scope.inUse = [this, &observer, map](SectorNumber sector) {
            if (!*map)
                BuildFreeSpaceMap(map->emplace(), {sectorAccess, dataSource, observer},
                                  transferBuffer.Bytes());
            return (*map)->IsClusterAllocated(sector, dataSource.fileSystemName,
                                              dataSource.fileSystemClusterSectors,
                                              dataSource.dataStartSector);
        };
    } else if (!sourceLayout.regions.empty()) {
        auto maps = std::make_shared<std::vector<std::optional<FreeSpaceMap>>>(sourceLayout.regions.size());
        // The layout is captured by value, so the region pointers and indices stay valid even if
        // sourceLayout is read again later.
        scope.inUse = [this, &observer, maps, layout = sourceLayout](SectorNumber sector) {
            const SourceRegion* region = layout.RegionAt(sector);
            // A sector outside every region counts as not in use, so it stays open to the tail
            // search.
            if (region == nullptr)
                return false;
            std::optional<FreeSpaceMap>& map =
                (*maps)[static_cast<std::size_t>(region - layout.regions.data())];
            if (!map)
                BuildPartitionFreeSpaceMap(map.emplace(), *region, dataSource.devicePath, *deviceOpener,
                                           observer, transferBuffer.Bytes());
            const BootSectorLayout& fileSystem = region->fileSystem;
            // The map covers only the partition, so the sector is made relative to the region's
            // first sector.
            return map->IsClusterAllocated(sector - region->firstSector, fileSystem.fileSystemName,
                                           fileSystem.sectorsPerCluster, fileSystem.dataStartSector);
        };
    }
    return scope;
}

std::int64_t Session::RepairSectorsPerCluster() const {
    if (ContentFileMode()) return contentFile.SavedSectorsPerCluster();
    return dataSource.sectorsPerCluster;
}

ScanEnd Session::RunScan(const ScanOptions& options, ScanObserver& observer,
                         const ScanContinuation& continuation) {
    targetFileNumber = options.targetFileNumber;
    ReadSourceLayout();
    fileSystemRecords.clear();
    // The records are looked for in every sector the scan reads, so they cost no read of their own.
    const std::unique_ptr<FileSystemRecordSearch> search = useFileSystemRecords ? StartRecordSearch(*this) : nullptr;
    ScanResources resources{sectorAccess,           dataSource, sourceControls.label5, freeSpaceMap,
                            transferBuffer.Bytes(), readAheadBuffer.Bytes(), fragments, pageOrderIndex,
                            scanStopped};
    // The scan passes its sectors to the search only when the search inspects sectors.
    if (search && search->SearchesSectors())
        resources.inspectSectors = [&search](SectorNumber start, Bytes sectors) { search->Inspect(start, sectors); };
    const ScanEnd end = vorthal::RunScan(resources, options, observer, continuation);
    if (!search) return end;
    // Only a completed scan that was resumed left sectors unshown to the search.
    const bool resumed = end == ScanEnd::kCompleted && continuation.resumeFrom;
    // The resume position is passed only for a completed scan that was resumed; every other case
    // passes 0.
    SearchSectorsBefore(*this, *search, resumed ? continuation.resumeFrom->position : 0, observer);
    return end;
}

bool Session::ReadSourceSectors(std::int32_t count, std::uint8_t* destination, SectorNumber start) {
    return ReadWholeSectors(sectorAccess, dataSource, count, destination, start);
}

SectorRangeReader Session::SourceRangeReader() {
    return [this](SectorNumber start, std::int64_t count, std::uint8_t* destination) {
        // A request is read in pieces of at most 2^20 sectors so each fits the int32 count:
        // 2,500,000 sectors are read as 1,048,576, 1,048,576 and 402,848.
        constexpr std::int64_t kLargestRequest = 1 << 20;
        for (std::int64_t done = 0; done < count; done += kLargestRequest) {
            const std::int64_t piece = std::min(kLargestRequest, count - done);
            // The destination moves forward by kSectorSize bytes for each sector already read, and
            // the first piece that fails ends the read with false.
            if (!ReadSourceSectors(static_cast<std::int32_t>(piece), destination + done * std::int64_t{kSectorSize},
                                   start + done))
                return false;
        }
        return true;
    };
}

bool Session::ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                                  std::uint8_t* destination) {
    // In content mode the file is addressed by fragment start and offset, not by disk sector.
    if (contentFile.Mode())
        return contentFile.ReadContentSectors(fragments, offset, count, destination, fragmentStart);
    return ReadSourceSectors(count, destination, fragmentStart + offset);
}

bool Session::ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage, std::int64_t pageCount,
                                std::uint8_t* destination) {
    if (contentFile.Mode())
        return FragmentSectorReader::ReadFragmentPages(fragmentStart, firstPage, pageCount, destination);
    // Pages become sectors through kSectorsPerPage, and the range reader splits requests that are
    // too large for a single read.
    return SourceRangeReader()(fragmentStart + firstPage * kSectorsPerPage, pageCount * kSectorsPerPage,
                               destination);
}

ReadOrigin Session::Origin() const {
    ReadOrigin origin;
    if (dataSource.sourceChosen && !dataSource.devicePath.empty())
        origin.paths.push_back(dataSource.devicePath);
    if (contentFile.Mode())
        origin.paths.push_back(contentFile.Path().string());
    else if (dataSource.sourceChosen)
        // A volume's size is its last sector's number; a path source's its number of sectors.
        origin.sourceSectors = dataSource.isVolume ? dataSource.sizeSectors + 1 : dataSource.sizeSectors;
    return origin;
}

std::optional<std::string> Session::OutputRefusal(const std::filesystem::path& output) const {
    return vorthal::OutputRefusal(Origin().paths, output);
}

std::optional<ScanInfoError> Session::SaveScanInfo(const std::filesystem::path& path) const {
    if (std::optional<std::string> refusal = OutputRefusal(path))
        return ScanInfoError{0, std::move(*refusal)};
    return vorthal::SaveScanInfo(fragments, path);
}

std::optional<ScanInfoError> Session::OpenScanInfo(const std::filesystem::path& path) {
    FragmentList read;
    if (std::optional<ScanInfoError> error = vorthal::OpenScanInfo(path, read)) return error;
    // The file is read into a separate list first, so a read error leaves the current fragments
    // untouched.
    return ReplaceFragments(std::move(read));
}

std::optional<ScanInfoError> Session::ReplaceFragments(FragmentList replacement) {
    fragments = std::move(replacement);
    contentFile.ForgetOffsets();
    // The chain and the page map named lines and sectors of the list just replaced.
    analysis.Clear();
    PageOrderIndexError indexError;
    if (!BuildPageOrderIndex(fragments, pageOrderIndex, &indexError))
        return ScanInfoError{indexError.lineIndex + 1, indexError.detail};
    return std::nullopt;
}

bool Session::SaveContentFile(const std::filesystem::path& path, Observer& observer) {
    if (const std::optional<std::string> refusal = OutputRefusal(path)) {
        observer.ShowMessage(kDefaultMessageTitle, std::string(kCannotCreateFileMessage) + "\n" + *refusal,
                             MessageIcon::Error);
        return false;
    }
    const ContentSave save{[this](std::int32_t count, std::uint8_t* destination, SectorNumber start) {
                               return ReadSourceSectors(count, destination, start);
                           },
                           DrawContentKey(), static_cast<std::int16_t>(dataSource.sectorsPerCluster)};
    return vorthal::SaveContentFile(fragments, path, save, observer);
}

std::optional<std::string> Session::OpenContentFile(const std::filesystem::path& path) {
    return contentFile.Open(path, fragments);
}

} // namespace vorthal
