#include "analysis/line_parts.h"

#include <vector>

#include "analysis/fragment_evidence.h"
#include "analysis/fragment_page.h"
#include "analysis/split_page_repair.h"

namespace vorthal {
namespace {

// The first page of the fragment, counted from its start, that fails verification while another
// page follows it. Unreadable pages are passed over (what they hold is not known) and said by the
// routines that learn from the fragment.
std::optional<std::int64_t> FirstInnerFailingPage(PageEvidenceSources sources,
                                                  const FragmentNumbers& fragment) {
    const std::int64_t pages = fragment.Pages();
    SilentObserver silent;
    EvidencePageReader reader(sources.reader, silent, sources.evidence, fragment.startSector, pages);
    for (std::int64_t i = 0; i + 1 < pages; ++i) {
        const std::optional<EvidencePage> read = reader.Read(i);
        if (read && read->failsVerification)
            return i;
    }
    return std::nullopt;
}

// True when the sectors in front of `nextStart` complete `page` (which begins at `pageStart`)
// into a version its checksum or torn bits confirm.
bool CompletedInFrontOf(const LineChangeInputs& inputs, const PageBuffer& page, SectorNumber pageStart,
                        SectorNumber nextStart) {
    if (!MayBeSplit(page, pageStart, inputs.splitGrids))
        return false;
    PageBuffer version = page;
    const std::optional<SplitChoice> choice =
        CompleteFromPrefix(version, pageStart, nextStart, inputs.splitGrids, inputs.sources.reader).choice;
    return choice && choice->tailSectors > 0 && choice->evidence != SplitEvidence::kStructure;
}

// True when another fragment begins on the page after page `failing` of `fragment` and completes
// that page: the database's own pages go on there, not in the rest of this line.
bool ContinuesElsewhere(const LineChangeInputs& inputs, std::size_t line, const FragmentNumbers& fragment,
                        std::int64_t failing) {
    PageBuffer page;
    if (!ReadFragmentPage(inputs.sources.reader, fragment.startSector, failing, page))
        return false;
    const SectorNumber pageStart = fragment.startSector + failing * kSectorsPerPage;
    const SectorNumber restStart = pageStart + kSectorsPerPage;
    const auto nextPage = static_cast<std::int32_t>(fragment.beginPage + failing + 1);
    for (std::size_t k = inputs.index.FirstPositionAtOrAfter(nextPage);
         k < inputs.index.Count() && inputs.index[k].beginPage == nextPage; ++k) {
        const std::optional<FragmentNumbers> next = EntryFragment(inputs.fragments, inputs.index[k]);
        if (!next || static_cast<std::size_t>(inputs.index[k].lineIndex) == line ||
            next->startSector == restStart)
            continue;
        if (CompletedInFrontOf(inputs, page, pageStart, next->startSector))
            return true;
    }
    return false;
}

} // namespace

FragmentNumbers PartOfLine(const FragmentNumbers& line, std::int32_t beginPage, std::int32_t endPage) {
    FragmentNumbers part = line;
    part.startSector =
        line.startSector + static_cast<SectorNumber>(beginPage - line.beginPage) * kSectorsPerPage;
    part.endSector = part.startSector + static_cast<SectorNumber>(endPage - beginPage) * kSectorsPerPage;
    part.sizeKb =
        static_cast<std::int64_t>(endPage - beginPage) * static_cast<std::int64_t>(kPageSize / 1024);
    part.beginPage = beginPage;
    part.endPage = endPage;
    return part;
}

std::optional<FragmentNumbers> EntryFragment(const FragmentList& fragments, const PageOrderEntry& entry) {
    const auto line = static_cast<std::size_t>(entry.lineIndex);
    const FragmentNumbers* numbers = line < fragments.Count() ? fragments.Numbers(line) : nullptr;
    if (numbers == nullptr)
        return std::nullopt;
    if (entry.beginPage == numbers->beginPage && entry.endPage == numbers->endPage)
        return *numbers;
    const bool inside = entry.beginPage >= numbers->beginPage && entry.endPage <= numbers->endPage &&
                        entry.beginPage < entry.endPage &&
                        entry.endPage - numbers->beginPage <= numbers->Pages();
    if (!inside)
        return std::nullopt;
    return PartOfLine(*numbers, entry.beginPage, entry.endPage);
}

PageOrderIndex IndexWithParts(const PageOrderIndex& index, std::span<const LinePart> parts) {
    PageOrderIndex withParts = index;
    for (const LinePart& part : parts)
        withParts.Insert({static_cast<std::int32_t>(part.line), part.beginPage, part.endPage});
    return withParts;
}

std::int64_t PagesOfThisDatabase(const LineChangeInputs& inputs, std::size_t line,
                                 const FragmentNumbers& fragment, const CandidateJudgement* judged) {
    const std::int64_t pages = fragment.Pages();
    if (judged != nullptr && judged->pagesOfThisDatabase > 0)
        return judged->pagesOfThisDatabase;
    const std::optional<std::int64_t> failing = FirstInnerFailingPage(inputs.sources, fragment);
    if (failing && ContinuesElsewhere(inputs, line, fragment, *failing))
        return *failing + 1;
    return pages;
}

} // namespace vorthal
