/*
 * Searches the source for the missing tail of a split page. FragmentCoverage keeps the known
 * fragments' sector spans sorted and merged, so a tail lying inside any fragment is rejected. Find
 * leaves alone a page that already confirms. It then tries the sectors in front of a run of
 * missing pages, and then every place within kNearSectors of the page, read through one
 * SectorWindow. For checksum pages, sector shares rule places out before any candidate page is
 * built. The nearest confirmed tail is copied into the page and returned.
 */
#include "assembly/tail_search.h"

#include <algorithm>
#include <array>

#include "assembly/sector_window.h"
#include "assembly/tail_checksum.h"

namespace vorthal {
namespace {

struct NearMatch {
    SplitChoice choice;
    std::int64_t distance = 0;
};

bool AllZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

namespace {

std::vector<std::pair<SectorNumber, SectorNumber>> FragmentSpans(const FragmentList& fragments) {
    std::vector<std::pair<SectorNumber, SectorNumber>> spans;
    for (std::size_t line = 0; line < fragments.Count(); ++line) {
        const FragmentNumbers* numbers = fragments.Numbers(line);
        // List lines that have no fragment numbers add no span.
        if (numbers != nullptr) spans.emplace_back(numbers->startSector, numbers->endSector);
    }
    return spans;
}

} // namespace

FragmentCoverage::FragmentCoverage(const FragmentList& fragments) : FragmentCoverage(FragmentSpans(fragments)) {}

FragmentCoverage::FragmentCoverage(std::vector<std::pair<SectorNumber, SectorNumber>> spans) : spans_(std::move(spans)) {
    // Empty and inverted spans are dropped, then the rest are sorted and overlapping or touching
    // spans merged. For example [10,20), [20,30) and [25,40) become [10,40).
    std::erase_if(spans_, [](const auto& span) { return span.second <= span.first; });
    std::sort(spans_.begin(), spans_.end());
    std::vector<std::pair<SectorNumber, SectorNumber>> merged;
    for (const auto& span : spans_) {
        if (!merged.empty() && span.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    spans_ = std::move(merged);
}

bool FragmentCoverage::Covers(SectorNumber first, std::int64_t count) const {
    // The last span that starts before the range ends is the only one that can reach into it.
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), std::pair{first + count - 1, INT64_MAX});
    return after != spans_.begin() && std::prev(after)->second > first;
}

std::vector<std::pair<SectorNumber, SectorNumber>> FragmentCoverage::Within(SectorNumber first,
                                                                            SectorNumber end) const {
    std::vector<std::pair<SectorNumber, SectorNumber>> covered;
    auto span = std::upper_bound(spans_.begin(), spans_.end(), std::pair{first, INT64_MAX});
    // Starts at the span that holds `first`, if there is one, and clips each span it returns to
    // [first, end).
    if (span != spans_.begin() && std::prev(span)->second > first)
        --span;
    for (; span != spans_.end() && span->first < end; ++span)
        covered.emplace_back(std::max(span->first, first), std::min(span->second, end));
    return covered;
}

std::optional<SplitChoice> TailSearch::Find(MutablePageBytes page, const TailSearchPlace& place,
                                            const SplitGrid& grid) const {
    // Also true for an all-zero page, which ConfirmVersion accepts with no evidence.
    if (ConfirmVersion(page)) return std::nullopt;
    const std::vector<std::int32_t> tailLengths = SplitTailLengths(grid, place.pageStart, HasPageChecksum(page));
    if (tailLengths.empty()) return std::nullopt;
    if (std::optional<SplitChoice> found = FindBeforeMissingPages(page, place, tailLengths)) return found;
    return FindNearHead(page, place, grid, tailLengths);
}

std::optional<SplitChoice> TailSearch::FindBeforeMissingPages(MutablePageBytes page, const TailSearchPlace& place,
                                                              const std::vector<std::int32_t>& tailLengths) const {
    // Needs a next fragment and at least one missing page.
    if (!place.nextStart || place.missingPages <= 0) return std::nullopt;
    // The missing pages and the tail before them would lie in the next fragment's extent,
    // unrecorded because they are empty or unrecognisable.
    const SectorNumber missingStart = *place.nextStart - place.missingPages * kSectorsPerPage;
    std::array<std::uint8_t, kFragmentPrefixBytes> prefix{};
    // The prefix ends where the missing pages would begin. With nextStart 1000 and 2 missing
    // pages, that is 1000 − 2 × kSectorsPerPage.
    const SectorNumber prefixStart = missingStart - kFragmentPrefixSectors;
    // Gives up if the prefix would reach before sector 0, or if the stretch from the last listed
    // tail's start through nextStart overlaps a known fragment.
    if (prefixStart < 0 || coverage_.Covers(prefixStart + kFragmentPrefixSectors - tailLengths.back(),
                                            *place.nextStart - missingStart + tailLengths.back()))
        return std::nullopt;
    if (!read_(static_cast<std::int32_t>(kFragmentPrefixSectors), prefix.data(), prefixStart)) return std::nullopt;
    return ChooseSplitVersion(page, PrefixTails(prefix, missingStart, tailLengths));
}

std::optional<SplitChoice> TailSearch::FindNearHead(MutablePageBytes page, const TailSearchPlace& place,
                                                    const SplitGrid& grid,
                                                    const std::vector<std::int32_t>& tailLengths) const {
    // The window runs from kNearSectors before the page, clamped at 0, to kNearSectors past the
    // page's end.
    const SectorNumber first = std::max<SectorNumber>(0, place.pageStart - kNearSectors);
    SectorWindow window;
    ReadSectorWindow(window, read_, first, place.pageStart + kSectorsPerPage + kNearSectors);
    // A checksum page is confirmed by its checksum alone: a place whose tail cannot give it is
    // passed over on the sectors' shares, without the whole page's checksum at every place.
    const bool checksumPage = HasPageChecksum(page);
    std::vector<std::uint32_t> shares;
    if (checksumPage) WindowShares(window, shares);
    std::vector<NearMatch> matches;
    std::array<std::uint8_t, kPageSize> version;
    for (const std::int32_t tail : tailLengths) {
        const SectorNumber headEnd = place.pageStart + kSectorsPerPage - tail;
        // When the cut for this length falls on the grid, only places on the grid are tried.
        const bool onGrid = grid.grid.IsBoundary(headEnd);
        const std::uint32_t target = checksumPage ? TailTarget(page, tail) : 0;
        for (SectorNumber at = window.First(); at + tail <= window.End(); ++at) {
            // Skips the tail already in place and any place that overlaps the page's own head.
            if (at == headEnd || (at < headEnd && at + tail > place.pageStart)) continue;
            if ((onGrid && !grid.grid.IsBoundary(at)) || !window.Holds(at, tail)) continue;
            // Compares the place's sum of shares with the target, without building the page.
            if (checksumPage && TailSum(&shares[static_cast<std::size_t>(at - window.First())], tail) != target) continue;
            // Rejects sectors that belong to a known fragment.
            if (coverage_.Covers(at, tail)) continue;
            const std::span<const std::uint8_t> bytes = window.At(at, tail);
            // All-zero tails are skipped.
            if (AllZero(bytes)) continue;
            std::copy(page.begin(), page.end() - static_cast<std::ptrdiff_t>(bytes.size()), version.begin());
            std::copy(bytes.begin(), bytes.end(), version.end() - static_cast<std::ptrdiff_t>(bytes.size()));
            // The distance is how far the place lies from where the tail would sit in the page.
            if (const std::optional<SplitEvidence> evidence = ConfirmVersion(version))
                matches.push_back({{tail, at, *evidence}, at > headEnd ? at - headEnd : headEnd - at});
        }
    }
    if (matches.empty()) return std::nullopt;
    // Among many places a torn-bit or structure match can be chance: only a single one counts.
    if (!HasPageChecksum(page) && matches.size() > 1) return std::nullopt;
    // min_element returns the first of equal distances, so a tie goes to the tail length listed
    // earlier and, within it, to the lower sector.
    const NearMatch& nearest = *std::min_element(matches.begin(), matches.end(),
                                                 [](const NearMatch& a, const NearMatch& b) { return a.distance < b.distance; });
    const auto tailBytes = static_cast<std::size_t>(nearest.choice.tailSectors) * kSectorSize;
    const std::span<const std::uint8_t> bytes = window.At(nearest.choice.tailSector, nearest.choice.tailSectors);
    // Only now is the page written; the checks before this used the separate version buffer.
    std::copy(bytes.begin(), bytes.end(), page.end() - static_cast<std::ptrdiff_t>(tailBytes));
    return nearest.choice;
}

} // namespace vorthal
