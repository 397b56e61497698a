#include "analysis/candidate_judgement.h"

#include <optional>

#include "analysis/fragment_evidence.h"

namespace vorthal {

CandidateJudgement JudgeFragment(const PageMap& map, PageEvidenceSources sources, std::int64_t pages,
                                 std::int32_t beginPage, SectorNumber startSector) {
    CandidateJudgement judgement;
    EvidencePageReader reader(sources.reader, sources.observer, sources.evidence, startSector, pages);
    for (std::int64_t i = 0; i < pages; ++i) {
        const std::optional<EvidencePage> read = reader.Read(i);
        if (!read) {
            if (sources.copies != nullptr)
                judgement.pages.emplace_back();
            continue;
        }
        const std::int64_t pageNumber = beginPage + i;
        // Only header fields are judged, and torn bits never change the header.
        const PageHeader header = read->Header();
        const PageEvidence evidence = JudgePageAgainstMap(map, pageNumber, header);
        if (evidence == PageEvidence::kConflict) {
            judgement.counts.conflicts = 1;
            break;
        }
        if (evidence == PageEvidence::kMatch)
            ++judgement.counts.matches;
        if (sources.copies == nullptr)
            continue;
        const CopyPageJudgement copy =
            sources.copies->Judge(header, pageNumber, map.At(pageNumber).allocation != kPageFree);
        if (copy.conflict != CopyConflict::kNone) {
            judgement.copyConflict = copy.conflict;
            judgement.conflictPage = pageNumber;
            break;
        }
        judgement.pages.push_back({header.logSequenceNumber(), copy.logBlockVote});
    }
    if (judgement.counts.conflicts > 0 || judgement.copyConflict != CopyConflict::kNone)
        judgement.verdict = CandidateVerdict::kRejected;
    else
        judgement.verdict =
            judgement.counts.matches > 0 ? CandidateVerdict::kFits : CandidateVerdict::kNoEvidence;
    return judgement;
}

std::int32_t LogBlockVotes(const CandidateJudgement& judgement) {
    std::int32_t votes = 0;
    for (const CandidateJudgement::Page& page : judgement.pages)
        votes += page.logBlockVote;
    return votes;
}

MatchCounts MatchFragment(const PageMap& map, PageEvidenceSources sources, std::int64_t pages,
                          std::int32_t beginPage, SectorNumber startSector) {
    sources.copies = nullptr;
    return JudgeFragment(map, sources, pages, beginPage, startSector).counts;
}

CandidateJudgement JudgeCandidate(const PageMap& map, PageEvidenceSources sources,
                                  const FragmentList& fragments, const PageOrderIndex& index,
                                  std::size_t position, std::int32_t sizePages) {
    const auto line = static_cast<std::size_t>(index[position].lineIndex);
    const FragmentNumbers* numbers = line < fragments.Count() ? fragments.Numbers(line) : nullptr;
    CandidateJudgement rejected;
    rejected.verdict = CandidateVerdict::kRejected;
    if (numbers == nullptr)
        return rejected;
    const std::int64_t pages = numbers->Pages();
    if (numbers->beginPage + pages > sizePages)
        return rejected;
    return JudgeFragment(map, sources, pages, numbers->beginPage, numbers->startSector);
}

CandidateVerdict ClassifyCandidate(const PageMap& map, PageEvidenceSources sources,
                                   const FragmentList& fragments, const PageOrderIndex& index,
                                   std::size_t position, std::int32_t sizePages) {
    return JudgeCandidate(map, sources, fragments, index, position, sizePages).verdict;
}

} // namespace vorthal
