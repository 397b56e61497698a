#include "analysis/fragment_evidence.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/log_lines.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

// What the cache keeps at most: the pages of many candidates, or a few hundred thousand of one
// fragment. A fragment that would hold more is read on and forgotten behind the reading.
constexpr std::size_t kKeptBytesLimit = std::size_t{64} << 20;

} // namespace

EvidencePage EvidencePage::Of(const PageBuffer& page) {
    return {page.data(), &page, FailsPageVerification(page)};
}

bool KeptWhole(std::uint8_t pageType) {
    return pageType == kPfsPageType || pageType == kIamPageType || pageType == kBootPageType;
}

void EvidenceCache::ReadThrough(FragmentSectorReader& reader) {
    ReadOrigin origin = reader.Origin();
    if (reader_ != nullptr &&
        (origin.paths != origin_.paths || origin.sourceSectors != origin_.sourceSectors)) {
        fragments_.clear();
        keptBytes_ = 0;
    }
    reader_ = &reader;
    origin_ = std::move(origin);
}

std::optional<EvidencePage> EvidenceCache::Page(SectorNumber startSector, std::int64_t i, std::int64_t pages,
                                                std::uint32_t pass) {
    Fragment& fragment = fragments_[startSector];
    fragment.lastUse = ++clock_;
    // Routines read on from where they are; a page before or behind what is kept starts over.
    if (i < fragment.firstKept || i > fragment.KeptEnd())
        Forget(fragment, i);
    if (i == fragment.KeptEnd())
        ReadBlock(fragment, startSector, i, pages, pass);
    StoredPage& stored = fragment.pages[static_cast<std::size_t>(i - fragment.firstKept)];
    if (stored.unreadableInPass != 0 && stored.unreadableInPass != pass)
        RereadUnreadable(fragment, stored, startSector, i, pass);
    if (stored.unreadableInPass != 0)
        return std::nullopt;
    const PageBuffer* whole =
        stored.whole >= 0 ? &fragment.wholePages[static_cast<std::size_t>(stored.whole)] : nullptr;
    return EvidencePage{stored.header.data(), whole, stored.failsVerification};
}

void EvidenceCache::RereadUnreadable(Fragment& fragment, StoredPage& stored, SectorNumber startSector,
                                     std::int64_t i, std::uint32_t pass) {
    PageBuffer page;
    if (!ReadFragmentPage(*reader_, startSector, i, page)) {
        stored.unreadableInPass = pass;
        return;
    }
    stored.unreadableInPass = 0;
    Store(fragment, stored, page.data());
}

void EvidenceCache::ReadBlock(Fragment& fragment, SectorNumber startSector, std::int64_t i,
                              std::int64_t pages, std::uint32_t pass) {
    // After a block that could not be read whole, its pages are read one at a time, each once.
    const bool single = i < fragment.singleUntil;
    const std::int64_t count =
        single ? 1 : std::min({fragment.nextBlockPages, pages - i, kLargestBlockPages});
    // Counted as if every page were kept whole.
    if (fragment.Bytes() + static_cast<std::size_t>(count) * (sizeof(StoredPage) + sizeof(PageBuffer)) >
        kKeptBytesLimit)
        Forget(fragment, i);
    if (count > 1) {
        // Read on in the largest blocks, the fragment is read to its end or to what the cache
        // keeps: its pages get their room at once rather than moved again and again as it grows.
        if (count == kLargestBlockPages)
            fragment.pages.reserve(static_cast<std::size_t>(
                std::min<std::int64_t>(pages - fragment.firstKept, kKeptBytesLimit / sizeof(StoredPage))));
        if (!block_)
            block_.emplace(static_cast<std::size_t>(kLargestBlockPages) * kPageSize);
        std::uint8_t* bytes = block_->Bytes().data();
        if (reader_->ReadFragmentPages(startSector, i, count, bytes)) {
            for (std::int64_t k = 0; k < count; ++k)
                Keep(fragment, bytes + static_cast<std::size_t>(k) * kPageSize);
            fragment.nextBlockPages = std::min(2 * count, kLargestBlockPages);
            EvictAllBut(startSector);
            return;
        }
        fragment.singleUntil = i + count;
    }
    PageBuffer page;
    if (ReadFragmentPage(*reader_, startSector, i, page)) {
        Keep(fragment, page.data());
        if (!single)
            fragment.nextBlockPages = 2;
    } else {
        fragment.pages.push_back({.header = {}, .whole = -1, .unreadableInPass = pass, .failsVerification = false});
        keptBytes_ += sizeof(StoredPage);
    }
    EvictAllBut(startSector);
}

void EvidenceCache::Store(Fragment& fragment, StoredPage& stored, const std::uint8_t* page) {
    std::memcpy(stored.header.data(), page, kPageHeaderSize);
    stored.failsVerification = FailsPageVerification(PageBytes(page, kPageSize));
    if (!KeptWhole(PageHeader::At(page).pageType()))
        return;
    stored.whole = static_cast<std::int32_t>(fragment.wholePages.size());
    fragment.wholePages.emplace_back();
    std::memcpy(fragment.wholePages.back().data(), page, kPageSize);
    keptBytes_ += sizeof(PageBuffer);
}

void EvidenceCache::Keep(Fragment& fragment, const std::uint8_t* page) {
    fragment.pages.emplace_back();
    keptBytes_ += sizeof(StoredPage);
    Store(fragment, fragment.pages.back(), page);
}

void EvidenceCache::Forget(Fragment& fragment, std::int64_t from) {
    keptBytes_ -= fragment.Bytes();
    fragment.pages.clear();
    fragment.wholePages.clear();
    fragment.firstKept = from;
}

void EvidenceCache::EvictAllBut(SectorNumber startSector) {
    if (keptBytes_ <= kKeptBytesLimit)
        return;
    std::vector<std::pair<std::uint64_t, SectorNumber>> byUse;
    for (const auto& [start, fragment] : fragments_)
        if (start != startSector)
            byUse.emplace_back(fragment.lastUse, start);
    std::sort(byUse.begin(), byUse.end());
    // Down to half the limit at once, so that eviction is rare.
    for (const auto& [use, start] : byUse) {
        if (keptBytes_ <= kKeptBytesLimit / 2)
            break;
        const auto found = fragments_.find(start);
        keptBytes_ -= found->second.Bytes();
        fragments_.erase(found);
    }
}

EvidencePageReader::EvidencePageReader(FragmentSectorReader& reader, Observer& observer, EvidenceCache* cache,
                                       SectorNumber startSector, std::int64_t pages)
    : observer_(observer), cache_(cache != nullptr ? *cache : ownCache_.emplace(reader)),
      startSector_(startSector), pages_(pages), pass_(cache_.BeginPass()) {}

std::optional<EvidencePage> EvidencePageReader::Read(std::int64_t i) {
    std::optional<EvidencePage> page = cache_.Page(startSector_, i, pages_, pass_);
    if (page)
        return page;
    observer_.AppendLog(LogPane::Analysis,
                        FailureLine(kUnreadablePageTag, startSector_ + i * kSectorsPerPage));
    if (unreadable_++ == 0)
        observer_.ShowMessage(kDefaultMessageTitle, kReadDiskError);
    return std::nullopt;
}

} // namespace vorthal
