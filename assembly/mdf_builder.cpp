#include "assembly/mdf_builder.h"

#include <cmath>

#include "assembly/fragment_copy.h"
#include "assembly/page_file_writer.h"

namespace vorthal {

std::string ProposedOutputName(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('\\');
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

namespace {

// Percent of rows done, rounded to the nearest integer.
int RowProgress(std::size_t row, std::size_t rowCount) {
    return static_cast<int>(std::lround(static_cast<double>(row) * 100.0 / static_cast<double>(rowCount - 1)));
}

MdfBuildResult WriteFailure(MdfBuildResult result, const PageFileWriter& writer, Observer& observer) {
    result.status = MdfBuildResult::Status::kWriteFailed;
    result.error = writer.Error();
    result.pagesWritten = writer.PagesAppended();
    observer.ShowMessage(kDefaultMessageTitle, "error," + writer.Error(), MessageIcon::Error);
    return result;
}

bool AppendZeroPages(PageFileWriter& writer, MdfBuildResult& result, std::int64_t firstPage, std::int64_t count,
                     const AllocationOf& allocationOf) {
    if (!writer.AppendZeroPages(count)) return false;
    result.pagesZeroFilled += count;
    result.provenance.AppendZeroPages(firstPage, count, allocationOf);
    return true;
}

// The page appended last, the last page of `previous`, completed where a cluster boundary may
// have cut it: from the sectors in front of `next` when that follows directly, else by the
// search. False when the output could not be written.
bool CompleteJoint(PageBuffer& jointPage, const FragmentNumbers& previous, const FragmentNumbers* next,
                   const MdfBuildInput& input, FragmentSectorReader& reader, PageFileWriter& writer, Observer& observer,
                   MdfBuildResult& result) {
    const SectorNumber jointStart = LastPageSector(previous);
    JointRepairOutcome outcome = JointRepairOutcome::kUnchanged;
    if (next != nullptr && previous.endPage == next->beginPage) {
        outcome = RepairJointPage(jointPage, jointStart, next->startSector, input.splitGrids, reader, writer,
                                  &result.provenance, input.tailSearch);
    } else if (next == nullptr || previous.endPage < next->beginPage) {
        TailSearchPlace place{jointStart, std::nullopt, 0};
        if (next != nullptr) place = {jointStart, next->startSector, next->beginPage - previous.endPage};
        outcome = CompleteRowEndPage(jointPage, place, input.splitGrids, input.tailSearch, writer, &result.provenance);
    }
    switch (outcome) {
    case JointRepairOutcome::kRepaired:
    case JointRepairOutcome::kFoundElsewhere: ++result.splitPagesRepaired; break;
    case JointRepairOutcome::kPrefixUnreadable:
        // No repair from bytes that were not read: the page stays as read.
        observer.ShowMessage(kDefaultMessageTitle, "read disk error ,leftpage", MessageIcon::Error);
        break;
    case JointRepairOutcome::kWriteFailed: return false;
    case JointRepairOutcome::kUnconfirmed:
    case JointRepairOutcome::kUnchanged: break;
    }
    return true;
}

// The checksum pages left as read, each with its head read again from the source.
std::vector<PendingSplitPage> PagesLeftAsRead(const MdfBuildInput& input, FragmentSectorReader& reader,
                                              const PageProvenance& provenance) {
    std::vector<PendingSplitPage> pending;
    for (const ProvenanceRun& run : provenance.Runs()) {
        if (run.origin != PageOrigin::kUnconfirmed)
            continue;
        PendingSplitPage page{run.firstPage, run.sourceSector, input.splitGrids.At(run.sourceSector), {}};
        if (reader.ReadFragmentSectors(run.sourceSector, 0, static_cast<std::int32_t>(kSectorsPerPage),
                                       page.page.data()) &&
            HasPageChecksum(page.page))
            pending.push_back(page);
    }
    return pending;
}

constexpr std::string_view kFreeSpaceSearchStart = "在未分配簇中查找拆分页尾部: ";
constexpr std::string_view kFreeSpaceSearchEnd = "未分配簇查找完毕: ";

// The last search, over the volume's unallocated clusters, for the tails no other search found;
// the pages it completes are put in place in the output. False when the output could not be
// written.
bool SearchFreeSpace(const MdfBuildInput& input, FragmentSectorReader& reader, PageFileWriter& writer,
                     Observer& observer, MdfBuildResult& result) {
    if (input.tailSearch == nullptr || !input.tailSearch->SearchesFreeSpace())
        return true;
    std::vector<PendingSplitPage> pending = PagesLeftAsRead(input, reader, result.provenance);
    if (pending.empty())
        return true;
    observer.AppendLog(LogPane::Assembly,
                       std::string(kFreeSpaceSearchStart) + std::to_string(pending.size()) + " 页");
    const FreeSpaceSearchOutcome outcome =
        input.tailSearch->FindInFreeSpace(pending, [&observer](int percent) { observer.SetGauge(percent); });
    std::int64_t completed = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const std::optional<SplitChoice>& found = outcome.found[i];
        if (!found)
            continue;
        if (!writer.ReplacePage(pending[i].pageNumber, pending[i].page))
            return false;
        result.provenance.RevisePage({.firstPage = pending[i].pageNumber,
                                      .pageCount = 1,
                                      .origin = PageOrigin::kFoundElsewhere,
                                      .sourceSector = pending[i].pageStart,
                                      .tailSector = found->tailSector,
                                      .tailSectors = found->tailSectors,
                                      .evidence = found->evidence});
        ++result.splitPagesRepaired;
        ++completed;
    }
    observer.AppendLog(LogPane::Assembly, std::string(kFreeSpaceSearchEnd) + "取回 " +
                                              std::to_string(completed) + " 页, 读 " +
                                              std::to_string(outcome.sectorsRead) + " 扇区" +
                                              (outcome.stoppedAtBudget ? ", 已达读取上限, 其余未查" : ""));
    return true;
}

} // namespace

bool IsFreeSpaceSearchLine(std::string_view line) {
    return line.starts_with(kFreeSpaceSearchStart) || line.starts_with(kFreeSpaceSearchEnd);
}

MdfBuildResult BuildMdf(const MdfBuildInput& input, FragmentSectorReader& reader, Observer& observer,
                        const ChooseOutputPath& chooseOutputPath) {
    MdfBuildResult result;
    observer.ClearLog(LogPane::Assembly);
    const std::span<const FragmentNumbers> rows = input.rows;
    if (rows.empty() || rows.front().beginPage != 0) return result;

    const std::optional<std::string> path = chooseOutputPath(ProposedOutputName(input.fileName));
    if (!path) {
        result.status = MdfBuildResult::Status::kCancelled;
        return result;
    }
    result.outputPath = *path;
    PageFileWriter writer;
    if (!writer.Create(*path, reader.Origin())) {
        result.status = MdfBuildResult::Status::kCannotCreate;
        result.error = writer.Error();
        observer.ShowMessage(kDefaultMessageTitle, "error,无法创建文件\n" + writer.Error(),
                             MessageIcon::Error);
        return result;
    }

    PageBuffer jointPage{};
    bool jointIsLastPage = false; // jointPage is the page appended last
    for (std::size_t s = 0; s < rows.size(); ++s) {
        if (rows.size() > 1) observer.SetGauge(RowProgress(s, rows.size()));
        const FragmentNumbers& row = rows[s];
        if (s > 0) {
            const std::int32_t previousEnd = rows[s - 1].endPage;
            if (jointIsLastPage && !CompleteJoint(jointPage, rows[s - 1], &row, input, reader, writer, observer, result))
                return WriteFailure(result, writer, observer);
            if (previousEnd < row.beginPage &&
                !AppendZeroPages(writer, result, previousEnd, row.beginPage - previousEnd, input.allocationOf))
                return WriteFailure(result, writer, observer);
            jointIsLastPage = false;
        }
        const FragmentCopyResult copy = CopyFragmentPages(row, reader, writer, observer, UnreadablePagePolicy::kWriteZeros,
                                                          jointPage, &result.provenance);
        result.pagesCopied += copy.pagesCopied;
        result.pagesUnreadable += copy.pagesUnreadable;
        result.unreadablePages.insert(result.unreadablePages.end(), copy.unreadablePages.begin(),
                                      copy.unreadablePages.end());
        if (copy.writeFailed) return WriteFailure(result, writer, observer);
        if (copy.hasLastPage) jointIsLastPage = true;
    }

    if (jointIsLastPage && !CompleteJoint(jointPage, rows.back(), nullptr, input, reader, writer, observer, result))
        return WriteFailure(result, writer, observer);
    const std::int32_t lastEnd = rows.back().endPage;
    if (lastEnd < input.sizePages &&
        !AppendZeroPages(writer, result, lastEnd, static_cast<std::int64_t>(input.sizePages) - lastEnd, input.allocationOf))
        return WriteFailure(result, writer, observer);
    if (!SearchFreeSpace(input, reader, writer, observer, result))
        return WriteFailure(result, writer, observer);
    if (!writer.Finish()) return WriteFailure(result, writer, observer);
    result.pagesWritten = writer.PagesAppended();
    result.status = MdfBuildResult::Status::kBuilt;
    observer.AppendLog(LogPane::Assembly, "组合完毕");
    observer.AppendLog(LogPane::Assembly, ProvenanceSummaryLine(result.provenance));
    return result;
}

} // namespace vorthal
