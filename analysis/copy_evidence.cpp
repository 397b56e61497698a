#include "analysis/copy_evidence.h"

#include <algorithm>
#include <new>
#include <utility>

#include "analysis/fragment_page.h"
#include "base/bytes.h"
#include "page/boot_page.h"

namespace vorthal {
namespace {

constexpr std::int64_t kFileHeaderPage = 0;
// Learning stops at this many blocks: enough to rank candidates, bounded for files of any size.
constexpr std::size_t kMaxLogBlocks = std::size_t{1} << 20;
constexpr std::size_t kPreviousLinkOffset = 8;
constexpr std::size_t kNextLinkOffset = 16;
bool HasChainLinks(std::uint8_t pageType) {
    return pageType == kDataPageType || pageType == kIndexPageType || pageType == kIamPageType;
}

// A link as one number: the page in file 1, 0 for none, kOtherFileLink for another file.
std::int32_t LinkAt(const PageHeader& header, std::size_t offset) {
    const std::int32_t linked = LoadLE32Signed(header.data() + offset);
    if (linked == 0)
        return 0;
    return LoadLE16(header.data() + offset + 4) == 1 ? linked : kOtherFileLink;
}

std::uint64_t LogBlockOf(const LogSequenceNumber& lsn) {
    return (std::uint64_t{lsn.fileSequence} << 32) | lsn.block;
}

// A page of the fragment at its place: version 1 and carrying the page number it lies at.
bool IsPageAt(const PageHeader& header, std::int64_t pageNumber) {
    return header.headerVersion() == 1 && header.pageNumber() == pageNumber;
}

} // namespace

std::optional<PageLinks> ChainLinksAt(const PageHeader& header, std::int64_t pageNumber) {
    if (!IsPageAt(header, pageNumber) || !HasChainLinks(header.pageType()))
        return std::nullopt;
    return PageLinks{LinkAt(header, kPreviousLinkOffset), LinkAt(header, kNextLinkOffset)};
}

void CopyEvidence::Reset(std::int32_t sizePages, LogBlockSet otherDatabases) {
    otherDatabases_ = std::move(otherDatabases);
    fragmentBroken_ = false;
    checkpoint_.reset();
    headerChanges_ = {};
    newestLearned_ = {};
    logBlocks_.clear();
    try {
        links_.assign(static_cast<std::size_t>(std::max<std::int32_t>(sizePages, 0)), Links{});
    } catch (const std::bad_alloc&) {
        // Links are one kind of evidence among several: without memory for them, none is used.
        links_.clear();
        links_.shrink_to_fit();
    }
}

std::optional<LogSequenceNumber> CopyEvidence::NewestChange() const {
    if (!checkpoint_)
        return std::nullopt;
    const LogSequenceNumber bound = std::max(*checkpoint_, headerChanges_);
    if (newestLearned_ > bound)
        return std::nullopt;
    return bound;
}

bool CopyEvidence::Covers(std::int64_t pageNumber) const {
    return pageNumber >= 0 && pageNumber < static_cast<std::int64_t>(links_.size());
}

CopyEvidence::Links* CopyEvidence::LinksOf(std::int64_t pageNumber) {
    return Covers(pageNumber) ? &links_[static_cast<std::size_t>(pageNumber)] : nullptr;
}

const CopyEvidence::Links* CopyEvidence::LinksOf(std::int64_t pageNumber) const {
    return Covers(pageNumber) ? &links_[static_cast<std::size_t>(pageNumber)] : nullptr;
}

void CopyEvidence::Learn(const EvidencePage& page, std::int64_t pageNumber, bool mayBeAllocated) {
    fragmentBroken_ = fragmentBroken_ || page.failsVerification;
    const PageHeader header = page.Header();
    if (fragmentBroken_ || !IsPageAt(header, pageNumber))
        return;
    const LogSequenceNumber lsn = header.logSequenceNumber();
    newestLearned_ = std::max(newestLearned_, lsn);
    if (lsn != LogSequenceNumber{} && logBlocks_.size() < kMaxLogBlocks)
        logBlocks_.insert(LogBlockOf(lsn));
    if (pageNumber == kFileHeaderPage || pageNumber == kBootPage)
        headerChanges_ = std::max(headerChanges_, lsn);
    // Only a boot page holds the boot record, and a boot page is always at hand whole.
    if (pageNumber == kBootPage && page.whole != nullptr) {
        PageBuffer restored = *page.whole;
        RestoreTornBits(restored);
        if (const std::optional<BootInfo> boot = ReadBootPage(restored))
            checkpoint_ = boot->checkpoint;
    }
    if (mayBeAllocated && HasChainLinks(header.pageType()))
        LearnLinks(header, pageNumber);
}

// The page's own links, and what they say of its neighbours' links back to it. What was
// learned first stays: the page map keeps the first claim as well.
void CopyEvidence::LearnLinks(const PageHeader& header, std::int64_t pageNumber) {
    const std::int32_t previous = LinkAt(header, kPreviousLinkOffset);
    const std::int32_t next = LinkAt(header, kNextLinkOffset);
    if (Links* own = LinksOf(pageNumber)) {
        if (own->previous == kUnknownLink)
            own->previous = previous;
        if (own->next == kUnknownLink)
            own->next = next;
    }
    const auto self = static_cast<std::int32_t>(pageNumber);
    if (Links* before = previous > 0 ? LinksOf(previous) : nullptr; before && before->next == kUnknownLink)
        before->next = self;
    if (Links* after = next > 0 ? LinksOf(next) : nullptr; after && after->previous == kUnknownLink)
        after->previous = self;
}

bool CopyEvidence::LinksContradict(const PageHeader& header, std::int64_t pageNumber) const {
    const std::int32_t previous = LinkAt(header, kPreviousLinkOffset);
    const std::int32_t next = LinkAt(header, kNextLinkOffset);
    const auto differs = [](std::int32_t known, std::int32_t seen) {
        return known != kUnknownLink && known != seen;
    };
    const auto self = static_cast<std::int32_t>(pageNumber);
    if (const Links* own = LinksOf(pageNumber);
        own && (differs(own->previous, previous) || differs(own->next, next)))
        return true;
    if (const Links* before = previous > 0 ? LinksOf(previous) : nullptr;
        before && differs(before->next, self))
        return true;
    const Links* after = next > 0 ? LinksOf(next) : nullptr;
    return after != nullptr && differs(after->previous, self);
}

CopyPageJudgement CopyEvidence::Judge(const PageHeader& header, std::int64_t pageNumber,
                                      bool mayBeAllocated) const {
    if (!IsPageAt(header, pageNumber))
        return {};
    const LogSequenceNumber lsn = header.logSequenceNumber();
    // Where the PFS says free, the file holds whatever lay on the disk before: any other
    // database's page may be there, and a stale page's links are out of date.
    if (mayBeAllocated) {
        if (const std::optional<LogSequenceNumber> bound = NewestChange(); bound && lsn > *bound)
            return {CopyConflict::kNewerThanDatabase, false};
        if (HasChainLinks(header.pageType()) && LinksContradict(header, pageNumber))
            return {CopyConflict::kLinks, false};
    }
    if (lsn == LogSequenceNumber{})
        return {};
    const std::uint64_t block = LogBlockOf(lsn);
    const bool ours = logBlocks_.contains(block);
    const bool theirs = otherDatabases_.contains(block);
    return {CopyConflict::kNone, static_cast<std::int8_t>(ours && !theirs ? 1 : 0)};
}

LogBlockSet FirstFragmentLogBlocks(EvidenceCache& cache, SectorNumber startSector, std::int64_t pages,
                                   std::int64_t maxPages) {
    LogBlockSet blocks;
    const std::int64_t read = std::min(pages, maxPages);
    const std::uint32_t pass = cache.BeginPass();
    for (std::int64_t i = 0; i < read; ++i) {
        const std::optional<EvidencePage> page = cache.Page(startSector, i, read, pass);
        if (!page)
            continue;
        if (page->failsVerification)
            break;
        const PageHeader header = page->Header();
        const LogSequenceNumber lsn = header.logSequenceNumber();
        if (IsPageAt(header, i) && lsn != LogSequenceNumber{})
            blocks.insert(LogBlockOf(lsn));
    }
    return blocks;
}

LogBlockSet FirstFragmentLogBlocks(FragmentSectorReader& reader, SectorNumber startSector, std::int64_t pages,
                                   std::int64_t maxPages) {
    EvidenceCache cache(reader);
    return FirstFragmentLogBlocks(cache, startSector, pages, maxPages);
}

} // namespace vorthal
