#include "analysis/chain_link_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

#include "analysis/copy_evidence.h"

namespace vorthal {
namespace {

// Two links, each seen from both its ends: one agreeing link could be a page both copies hold
// alike at a joint, two are the chain's word.
constexpr std::size_t kMinConfirmingEnds = 4;

// One end of a link: page * 2 for the page's previous page, page * 2 + 1 for its next.
using LinkEnd = std::int64_t;

LinkEnd PreviousOf(std::int64_t page) {
    return page * 2;
}
LinkEnd NextOf(std::int64_t page) {
    return page * 2 + 1;
}

// What one page of a line says of one link end: its own links, and what they say of its
// neighbours' links back to it.
struct LinkClaim {
    LinkEnd end = 0;
    std::int32_t value = 0;
    std::int64_t page = 0; // the page that says it
};

struct ChainClaim {
    std::int32_t value = 0;
    std::size_t line = 0;
    std::int64_t page = 0;
};

using ChainClaims = std::unordered_map<LinkEnd, std::vector<ChainClaim>>;

std::vector<LinkClaim> ClaimsOfLine(const PageMap& map, PageEvidenceSources sources,
                                    const FragmentNumbers& numbers) {
    std::vector<LinkClaim> claims;
    EvidencePageReader reader(sources.reader, sources.observer, sources.evidence, numbers.startSector,
                              numbers.Pages());
    for (std::int64_t i = 0; i < numbers.Pages(); ++i) {
        const std::optional<EvidencePage> read = reader.Read(i);
        if (!read)
            continue;
        if (read->failsVerification)
            break;
        const std::int64_t page = numbers.beginPage + i;
        const std::optional<PageLinks> links = ChainLinksAt(read->Header(), page);
        if (!links || map.At(page).allocation == kPageFree)
            continue;
        const auto self = static_cast<std::int32_t>(page);
        claims.push_back({PreviousOf(page), links->previous, page});
        claims.push_back({NextOf(page), links->next, page});
        if (links->previous > 0)
            claims.push_back({NextOf(links->previous), self, page});
        if (links->next > 0)
            claims.push_back({PreviousOf(links->next), self, page});
    }
    return claims;
}

std::vector<LinkClaim> ClaimsOf(const PageMap& map, PageEvidenceSources sources,
                                const FragmentList& fragments, std::size_t line) {
    const FragmentNumbers* numbers = fragments.Numbers(line);
    return numbers != nullptr ? ClaimsOfLine(map, sources, *numbers) : std::vector<LinkClaim>{};
}

// Where a witness disagrees with one chained line: the link end, the chained line's word there
// and the page of the chained line that said it.
struct Disagreement {
    LinkEnd end = 0;
    std::int32_t chainedValue = 0;
    std::int64_t chainedPage = 0;
};

// Another chained line says at `end` what `line` says: the chain backs it.
bool BackedByOthers(const ChainClaims& chain, const Disagreement& disagreement, std::size_t line) {
    const auto at = chain.find(disagreement.end);
    return std::any_of(at->second.begin(), at->second.end(), [&](const ChainClaim& claim) {
        return claim.line != line && claim.value == disagreement.chainedValue;
    });
}

// The chained lines that `witness` contradicts, or none when it is no witness: it must disagree
// only with lines that nothing else in the chain backs there, never with the first line, and
// agree with the rest of the chain at kMinConfirmingEnds link ends at least.
std::vector<ContradictedLine> ContradictedBy(const ChainClaims& chain,
                                             std::span<const LinkClaim> witnessClaims, std::size_t witness,
                                             std::size_t firstLine) {
    std::map<std::size_t, std::vector<Disagreement>> disagreements;
    std::vector<std::size_t> agreeingLines; // per agreeing claim, the line it agrees with
    for (const LinkClaim& claim : witnessClaims) {
        const auto at = chain.find(claim.end);
        if (at == chain.end())
            continue;
        for (const ChainClaim& chained : at->second) {
            if (chained.value == claim.value)
                agreeingLines.push_back(chained.line);
            else
                disagreements[chained.line].push_back({claim.end, chained.value, chained.page});
        }
    }
    if (disagreements.empty() || disagreements.contains(firstLine))
        return {};
    const std::size_t confirming = static_cast<std::size_t>(
        std::count_if(agreeingLines.begin(), agreeingLines.end(),
                      [&](std::size_t line) { return !disagreements.contains(line); }));
    if (confirming < kMinConfirmingEnds)
        return {};
    std::vector<ContradictedLine> contradicted;
    for (const auto& [line, ends] : disagreements) {
        // Clang before 16 cannot capture a structured binding in a lambda.
        const std::size_t disagreeingLine = line;
        const bool backed = std::any_of(ends.begin(), ends.end(), [&](const Disagreement& d) {
            return BackedByOthers(chain, d, disagreeingLine);
        });
        if (backed)
            return {};
        contradicted.push_back({line, witness, ends.front().chainedPage});
    }
    return contradicted;
}

} // namespace

std::vector<ContradictedLine> FindContradictedLines(const PageMap& map, PageEvidenceSources sources,
                                                    const FragmentList& fragments,
                                                    std::span<const std::size_t> chained,
                                                    std::span<const std::size_t> witnesses,
                                                    std::size_t firstLine) {
    if (witnesses.empty())
        return {};
    ChainClaims chain;
    for (const std::size_t line : chained)
        for (const LinkClaim& claim : ClaimsOf(map, sources, fragments, line))
            chain[claim.end].push_back({claim.value, line, claim.page});
    std::map<std::size_t, ContradictedLine> found;
    for (const std::size_t witness : witnesses) {
        const std::vector<LinkClaim> claims = ClaimsOf(map, sources, fragments, witness);
        for (const ContradictedLine& contradicted : ContradictedBy(chain, claims, witness, firstLine))
            found.emplace(contradicted.line, contradicted);
    }
    std::vector<ContradictedLine> ordered;
    for (const std::size_t line : chained)
        if (const auto at = found.find(line); at != found.end())
            ordered.push_back(at->second);
    return ordered;
}

} // namespace vorthal
