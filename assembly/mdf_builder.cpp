#include "assembly/mdf_builder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "assembly/fragment_copy.h"
#include "assembly/page_file_writer.h"
#include "base/deferred_observer.h"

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
    result.pagesWritten = writer.LengthPages();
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

// One row's copy, made in the order the fragments lie on the source and taken into the build in
// the order of the rows.
struct CopiedRow {
    explicit CopiedRow(Observer& observer) : said(observer) {}
    FragmentCopyResult copy;
    PageProvenance provenance;
    DeferredObserver said;
    std::optional<PageBuffer> jointPage; // its last page, kept only where a repair may change it
};

// Where each row's first page goes in the file: after the row before, with the pages missing
// between them as zero pages. Rows in page order without overlaps land at their begin pages.
std::vector<std::int64_t> RowPlaces(std::span<const FragmentNumbers> rows) {
    std::vector<std::int64_t> places;
    places.reserve(rows.size());
    std::int64_t next = 0;
    for (std::size_t s = 0; s < rows.size(); ++s) {
        if (s > 0 && rows[s - 1].endPage < rows[s].beginPage)
            next += rows[s].beginPage - rows[s - 1].endPage;
        places.push_back(next);
        next += rows[s].Pages();
    }
    return places;
}

// Every row copied to its place in the file, the rows in the order their fragments lie on the
// source, so that the source is read in one ascending sweep. False when the output could not
// be written.
bool CopyRowsInDiskOrder(const MdfBuildInput& input, std::span<const std::int64_t> places,
                         FragmentSectorReader& reader, PageFileWriter& writer, Observer& observer,
                         std::vector<CopiedRow>& copied) {
    const std::span<const FragmentNumbers> rows = input.rows;
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
        return rows[a].startSector < rows[b].startSector;
    });
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (rows.size() > 1)
            observer.SetGauge(RowProgress(k, rows.size()));
        const std::size_t s = order[k];
        CopiedRow& row = copied[s];
        if (!writer.MoveTo(places[s]))
            return false;
        PageBuffer lastPage{};
        row.copy = CopyFragmentPages(rows[s], reader, writer, row.said, UnreadablePagePolicy::kWriteZeros,
                                     lastPage, &row.provenance);
        if (row.copy.writeFailed)
            return false;
        if (row.copy.hasLastPage && MayBeSplit(lastPage, LastPageSector(rows[s]), input.splitGrids))
            row.jointPage = lastPage;
    }
    return true;
}

// A copied row into the result, in the order of the rows: what its copy said, its counts, where
// its pages came from.
void TakeRow(CopiedRow& row, MdfBuildResult& result) {
    row.said.Say();
    result.pagesCopied += row.copy.pagesCopied;
    result.pagesUnreadable += row.copy.pagesUnreadable;
    result.unreadablePages.insert(result.unreadablePages.end(), row.copy.unreadablePages.begin(),
                                  row.copy.unreadablePages.end());
    for (const ProvenanceRun& run : row.provenance.Runs())
        result.provenance.Append(run);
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

    const std::vector<std::int64_t> places = RowPlaces(rows);
    std::vector<CopiedRow> copied;
    copied.reserve(rows.size());
    for (std::size_t s = 0; s < rows.size(); ++s)
        copied.emplace_back(observer);
    if (!CopyRowsInDiskOrder(input, places, reader, writer, observer, copied)) {
        for (CopiedRow& row : copied)
            row.said.Say();
        return WriteFailure(result, writer, observer);
    }

    // Then the joints, the missing pages and what each copy said, in the order of the rows. The
    // writer stands after the row before, so that its last page is the one a repair replaces.
    PageBuffer jointPage{};
    bool jointIsLastPage = false; // jointPage is the page appended last, and may be split
    for (std::size_t s = 0; s < rows.size(); ++s) {
        const FragmentNumbers& row = rows[s];
        if (s > 0) {
            const std::int32_t previousEnd = rows[s - 1].endPage;
            if (!writer.MoveTo(places[s - 1] + rows[s - 1].Pages()) ||
                (jointIsLastPage &&
                 !CompleteJoint(jointPage, rows[s - 1], &row, input, reader, writer, observer, result)))
                return WriteFailure(result, writer, observer);
            if (previousEnd < row.beginPage &&
                !AppendZeroPages(writer, result, previousEnd, row.beginPage - previousEnd, input.allocationOf))
                return WriteFailure(result, writer, observer);
        }
        TakeRow(copied[s], result);
        jointIsLastPage = copied[s].jointPage.has_value();
        if (jointIsLastPage)
            jointPage = *copied[s].jointPage;
    }

    if (!writer.MoveTo(places.back() + rows.back().Pages()) ||
        (jointIsLastPage &&
         !CompleteJoint(jointPage, rows.back(), nullptr, input, reader, writer, observer, result)))
        return WriteFailure(result, writer, observer);
    const std::int32_t lastEnd = rows.back().endPage;
    if (lastEnd < input.sizePages &&
        !AppendZeroPages(writer, result, lastEnd, static_cast<std::int64_t>(input.sizePages) - lastEnd, input.allocationOf))
        return WriteFailure(result, writer, observer);
    if (!SearchFreeSpace(input, reader, writer, observer, result))
        return WriteFailure(result, writer, observer);
    if (!writer.Finish()) return WriteFailure(result, writer, observer);
    result.pagesWritten = writer.LengthPages();
    result.status = MdfBuildResult::Status::kBuilt;
    observer.AppendLog(LogPane::Assembly, "组合完毕");
    observer.AppendLog(LogPane::Assembly, ProvenanceSummaryLine(result.provenance));
    return result;
}

} // namespace vorthal
