#include "scan/scan_loop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "base/log_lines.h"
#include "page/page_header.h"
#include "scan/gauge_percent.h"
#include "page/page_recognition.h"
#include "scan/record_fragment.h"
#include "scan/scan_window.h"

namespace vorthal {
namespace {

using HeaderCopy = std::array<std::uint8_t, kPageHeaderSize>;

// One run of RunScan: the options, the window and the state of the position loop.
class ScanRun {
public:
  ScanRun(const ScanResources& resources, const ScanOptions& options, ScanObserver& observer,
          std::int64_t step, const ScanContinuation& continuation)
      : resources_(resources), options_(options), observer_(observer), step_(step),
        continuation_(continuation),
        window_(resources.access, resources.dataSource, resources.transferBuffer, resources.readAheadBuffer,
                {options.beginSector, step, options.targetFileNumber}, options.endSector,
                [this](SectorNumber start, SectorNumber end) { return HoldsExaminedPosition(start, end); },
                resources.inspectSectors),
        recorder_{resources.fragments, observer, nullptr, options.limitBeginPage, options.maxBeginPage, {}} {
      recorder_.readSource = [this](std::int32_t count, std::uint8_t* destination, SectorNumber start) {
          return window_.ReadSource(count, destination, start);
      };
  }

    ScanEnd Run();

private:
  ScanEnd Examine(SectorNumber start);
  void ExaminePosition(SectorNumber position);
  void Checkpoint(const ScanProgress& progress);
  bool InUseCluster(SectorNumber position) const {
      const DataSourceState& source = resources_.dataSource;
      return options_.freeSpaceOnly && resources_.freeSpaceMap.IsClusterAllocated(
                                           position, resources_.fileSystemLabel,
                                           source.fileSystemClusterSectors, source.dataStartSector);
    }
    // Free space only and in use, or inside the run just followed.
    bool NeedsNoLook(SectorNumber position) const {
        return InUseCluster(position) || position < SkipUntil(runEnd_, step_);
    }
    SectorNumber PassOverScreenedOut(SectorNumber position, SectorNumber limit) const;
    bool HoldsExaminedPosition(SectorNumber start, SectorNumber end) const;
    void FollowFileStart(SectorNumber position);
    void FollowRun(SectorNumber position, std::int32_t firstPage);
    void JoinOrRecord(SectorNumber start, std::int32_t firstPage, std::int32_t pages);
    void LogFailure(const char* tag, SectorNumber sector) {
        observer_.AppendLog(LogPane::Scan, FailureLine(tag, sector));
    }

    const ScanResources& resources_;
    const ScanOptions& options_;
    ScanObserver& observer_;
    const std::int64_t step_;
    const ScanContinuation& continuation_;
    ScanWindow window_;
    FragmentRecorder recorder_;
    SectorNumber runEnd_ = 0;
    std::int32_t fragmentNumber_ = 0;
};

bool ScanRun::HoldsExaminedPosition(SectorNumber start, SectorNumber end) const {
    if (!options_.freeSpaceOnly) return true;
    const SectorNumber begin = options_.beginSector;
    for (SectorNumber position = begin + (start - begin + step_ - 1) / step_ * step_; position < end;
         position += step_)
        if (!InUseCluster(position)) return true;
    return false;
}

// An empty range reads nothing and completes, also at the end of the source, where no sector
// lies for a first window to read.
ScanEnd ScanRun::Run() {
    SectorNumber start = options_.beginSector;
    if (const std::optional<ScanProgress>& resume = continuation_.resumeFrom) {
        start = resume->position;
        runEnd_ = resume->runEnd;
        fragmentNumber_ = resume->fragmentNumber;
        // A window that cannot be read is not the end of a scan that is already under way.
        window_.FillAt(start);
    } else if (options_.beginSector < options_.endSector && !window_.FirstFill()) {
        LogFailure(kPositionReadFailedTag, options_.beginSector);
        return ScanEnd::kFirstFillFailed;
    }
    return Examine(start);
}

void ScanRun::Checkpoint(const ScanProgress& progress) {
    if (continuation_.checkpoints != nullptr)
        continuation_.checkpoints->Save(progress);
}

void ScanRun::ExaminePosition(SectorNumber position) {
    if (NeedsNoLook(position) || window_.ScreenedOut(position))
        return;
    const std::uint8_t* sector = window_.SectorThroughWindow(position);
    if (sector == nullptr) {
        LogFailure(kPositionReadFailedTag, position);
        return;
    }
    const std::uint16_t target = options_.targetFileNumber;
    const PageHeader header = PageHeader::At(sector);
    if (IsFileHeaderPage(header, target))
        FollowFileStart(position);
    else if (IsDataPage(header, target))
        FollowRun(position, header.pageNumber());
}

// Most positions need no look: they are passed in one sweep, as far as `limit` and within the
// window in memory, where the gauge, the stop flag and the checkpoints have nothing to do. What
// a window move brings (a read-ahead, a read failure) stays with the loop.
SectorNumber ScanRun::PassOverScreenedOut(SectorNumber position, SectorNumber limit) const {
    const SectorNumber end = std::min({limit, window_.WindowEnd(), options_.endSector});
    if (options_.freeSpaceOnly) {
        // The free-space map is asked position by position.
        while (position < end && (NeedsNoLook(position) || window_.ScreenedOutInWindow(position)))
            position += step_;
        return position;
    }
    // Past the run just followed, to the first position on the grid at or after its skip; never back.
    const SectorNumber skipTo = std::min(SkipUntil(runEnd_, step_), end);
    if (position < skipTo)
        position += (skipTo - position + step_ - 1) / step_ * step_;
    return window_.FirstNotScreenedOut(position, end);
}

ScanEnd ScanRun::Examine(SectorNumber start) {
    SectorNumber nextGaugeChange = start;
    SectorNumber nextCheckpointCheck = start;
    // The state before the position under examination: a run followed from it changes runEnd_
    // before it is recorded, so a read that ends the scan halfway leaves this to continue from.
    ScanProgress clean{start, runEnd_, fragmentNumber_};
    try {
        for (SectorNumber position = start; position < options_.endSector;) {
            clean = {position, runEnd_, fragmentNumber_};
            if (position >= nextGaugeChange) {
                const int percent = RoundedPercent(position, options_.endSector);
                observer_.SetGauge(percent);
                nextGaugeChange = NextPercentPart(percent, options_.endSector);
            }
            if (resources_.scanStopped.load(std::memory_order_relaxed)) {
                Checkpoint(clean);
                observer_.SetStatus(kScanStoppedStatus);
                return ScanEnd::kStopped;
            }
            if (position >= nextCheckpointCheck) {
                if (continuation_.checkpoints != nullptr && continuation_.checkpoints->Due())
                    Checkpoint(clean);
                nextCheckpointCheck = position + kScanWindowSectors;
            }
            ExaminePosition(position);
            position = PassOverScreenedOut(position + step_, std::min(nextGaugeChange, nextCheckpointCheck));
        }
    } catch (...) {
        // The scan can continue where it stood; the failure itself is what the caller learns.
        try {
            Checkpoint(clean);
        } catch (...) {
        }
        throw;
    }
    return ScanEnd::kCompleted;
}

void ScanRun::FollowFileStart(SectorNumber position) {
    const std::uint16_t target = options_.targetFileNumber;
    const std::uint8_t* second = window_.SectorDirect(position + kSectorsPerPage);
    if (second == nullptr) {
        LogFailure(kPositionReadFailedTag, position + kSectorsPerPage);
        return;
    }
    if (!IsFirstPfsPage(PageHeader::At(second), target)) return;
    // A failed read leaves the last header and the expected number in place, so the page
    // behind an unreadable one is still compared with the page before it.
    HeaderCopy header;
    std::memcpy(header.data(), second, kPageHeaderSize);
    std::int32_t pages = 0;
    std::int32_t expected = 0;
    runEnd_ = position;
    do {
        ++pages;
        runEnd_ += kSectorsPerPage;
        if (runEnd_ >= options_.endSector) break;
        const std::uint8_t* next = window_.SectorThroughWindow(runEnd_);
        if (next == nullptr) {
            LogFailure(kFileStartPageReadFailedTag, runEnd_);
        } else {
            std::memcpy(header.data(), next, kPageHeaderSize);
            ++expected;
        }
    } while (IsNextPage(target, expected, PageHeader(header)));
    recorder_.pendingMemo = kInvalidFileHeaderMemo;
    ++fragmentNumber_;
    RecordFragment(recorder_, fragmentNumber_, pages, 0, position);
}

void ScanRun::FollowRun(SectorNumber position, std::int32_t firstPage) {
    const std::uint16_t target = options_.targetFileNumber;
    std::int64_t expected = firstPage;
    std::int32_t pages = 0;
    runEnd_ = position;
    for (;;) {
        runEnd_ += kSectorsPerPage;
        ++expected;
        ++pages;
        if (runEnd_ >= options_.endSector) break;
        const std::uint8_t* next = window_.SectorThroughWindow(runEnd_);
        if (next == nullptr) {
            LogFailure(kRunPageReadFailedTag, runEnd_);
            break;
        }
        // No page carries a number beyond the 32-bit range.
        if (expected > std::numeric_limits<std::int32_t>::max() ||
            !IsNextPage(target, static_cast<std::int32_t>(expected), PageHeader::At(next)))
            break;
    }
    JoinOrRecord(position, firstPage, pages);
}

void ScanRun::JoinOrRecord(SectorNumber start, std::int32_t firstPage, std::int32_t pages) {
    FragmentList& fragments = resources_.fragments;
    if (fragmentNumber_ > 0 && !fragments.Empty()) {
        const std::size_t last = fragments.Count() - 1;
        const FragmentNumbers* previous = fragments.Numbers(last);
        if (previous != nullptr && RunJoinsFragment(*previous, start, firstPage)) {
            const FragmentNumbers joined = *previous;
            if (joined.beginPage == 0) recorder_.pendingMemo = std::string(fragments.Field(last, kFieldMemo));
            const std::int64_t joinedPages = pages + (std::int64_t{firstPage} - joined.beginPage);
            if (ReplaceLastFragment(recorder_, fragmentNumber_, static_cast<std::int32_t>(joinedPages),
                                    joined.beginPage, joined.startSector))
                return;
            // The joined line could not be made (its page 0 or 32 cannot be read): the previous
            // line stays as it was, and the run becomes a fragment of its own.
            recorder_.pendingMemo.clear();
        }
    }
    ++fragmentNumber_;
    RecordFragment(recorder_, fragmentNumber_, pages, firstPage, start);
}

} // namespace

std::int64_t EffectiveStep(std::int64_t step) { return step > kLargestStep ? kSectorsPerPage : step; }

SectorNumber SkipUntil(SectorNumber runEnd, std::int64_t step) {
    if (runEnd > 0 && step < kSectorsPerPage) return runEnd - kSectorsPerPage + step;
    return runEnd;
}

bool RunJoinsFragment(const FragmentNumbers& previous, SectorNumber startSector, std::int32_t firstPage) {
    const std::int64_t gap = startSector - previous.endSector;
    return gap > 0 && gap <= kMaxJoinGapSectors &&
           (std::int64_t{firstPage} - previous.beginPage) * kSectorsPerPage == startSector - previous.startSector;
}

ScanEnd RunScan(const ScanResources& resources, const ScanOptions& options, ScanObserver& observer,
                const ScanContinuation& continuation) {
    if (options.step < 1 || options.beginSector < 0) return ScanEnd::kInvalidOptions;
    observer.ClearLog(LogPane::Scan);
    DataSourceState& source = resources.dataSource;
    if (source.hasFileSystem && options.freeSpaceOnly) {
        observer.AppendLog(LogPane::Scan, ProgressLine(kBuildingFreeSpaceMapPhrase));
        const FreeSpaceSources sources{resources.access, source, observer};
        if (!BuildFreeSpaceMap(resources.freeSpaceMap, sources, resources.transferBuffer)) {
            observer.ShowMessage(kDefaultMessageTitle, kFreeSpaceMapFailedMessage);
            return ScanEnd::kFreeSpaceMapFailed;
        }
    }
    observer.AppendLog(LogPane::Scan, ProgressLine(kScanStartedPhrase));
    observer.SetStatus(kScanStartedPhrase);
    // The step typed for the scan is the cluster size the later steps work with.
    source.sectorsPerCluster = static_cast<std::int16_t>(static_cast<std::uint16_t>(options.step & 0xFFFF));

    const ScanEnd end =
        ScanRun(resources, options, observer, EffectiveStep(options.step), continuation).Run();
    if (end != ScanEnd::kCompleted) return end;
    observer.AppendLog(LogPane::Scan, ProgressLine(kScanCompletedPhrase));
    observer.SetStatus(kScanCompletedPhrase);
    resources.scanStopped.store(true);
    PageOrderIndexError error;
    if (!BuildPageOrderIndex(resources.fragments, resources.pageOrderIndex, &error))
        observer.AppendLog(LogPane::Scan, "page order index not built: line " + std::to_string(error.lineIndex + 1) +
                                              ": " + error.detail);
    return ScanEnd::kCompleted;
}

} // namespace vorthal
