// The pages of fragments as the evidence routines see them, each read once: the header of every
// page (type, object id, page number, links, last change) and the whole of every page a routine
// looks into further (PFS, IAM, boot page). A fragment is read in blocks that grow as the reading
// goes on, so that a candidate rejected at its first page costs one page and one read to its end
// costs a few large requests in ascending order; a routine that looks at a fragment again (the
// evidence of a candidate just matched and taken) finds its pages read.
//
// Pages that cannot be read are not kept as such: a later pass over the fragment (another
// routine) reads them again, as it would read them without this cache.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "analysis/fragment_page.h"
#include "base/observer.h"
#include "catalogue/fragment_reader.h"
#include "disk/stable_buffer.h"
#include "page/page_header.h"

namespace vorthal {

// One page as a pass sees it: its header, and the whole page where the routines look further.
struct EvidencePage {
    const std::uint8_t* header = nullptr; // the page's first kPageHeaderSize bytes
    const PageBuffer* whole = nullptr;    // nullptr but for the page types KeptWhole names
    bool failsVerification = false;       // FailsPageVerification of the whole page as read

    PageHeader Header() const { return PageHeader::At(header); }
    static EvidencePage Of(const PageBuffer& page);
};

// The page types whose bodies the evidence routines read: allocation pages and the boot page.
bool KeptWhole(std::uint8_t pageType);

class EvidenceCache {
  public:
    // Pages read ahead at most in one request (4 MiB).
    static constexpr std::int64_t kLargestBlockPages = 512;

    EvidenceCache() = default;
    explicit EvidenceCache(FragmentSectorReader& reader) { ReadThrough(reader); }
    EvidenceCache(const EvidenceCache&) = delete;
    EvidenceCache& operator=(const EvidenceCache&) = delete;

    // Reads from now on through `reader`, which must outlive the reads: one cache serves the
    // steps of a recovery, each with a reader of its own over the same source. A reader of
    // another origin (another data source or content file) makes the cache forget every page,
    // so that no page of the source read before is ever taken for one of this source.
    void ReadThrough(FragmentSectorReader& reader);

    // A new pass of a routine over a fragment.
    std::uint32_t BeginPass() { return ++passes_; }

    // Page i of the fragment of `pages` pages at `startSector`, read together with pages behind
    // it (never beyond `pages`) unless read before. Nothing when it cannot be read; a page that
    // an earlier pass could not read is read again. The page stays valid until the next call.
    std::optional<EvidencePage> Page(SectorNumber startSector, std::int64_t i, std::int64_t pages,
                                     std::uint32_t pass);

  private:
    struct StoredPage {
        std::array<std::uint8_t, kPageHeaderSize> header;
        std::int32_t whole = -1;            // index into wholePages
        std::uint32_t unreadableInPass = 0; // 0: read
        bool failsVerification = false;
    };
    struct Fragment {
        std::int64_t firstKept = 0; // page index of pages.front()
        std::vector<StoredPage> pages;
        std::vector<PageBuffer> wholePages;
        std::int64_t nextBlockPages = 1;
        std::int64_t singleUntil = 0; // pages below it are read one at a time
        std::uint64_t lastUse = 0;
        std::int64_t KeptEnd() const { return firstKept + static_cast<std::int64_t>(pages.size()); }
        std::size_t Bytes() const {
            return pages.size() * sizeof(StoredPage) + wholePages.size() * sizeof(PageBuffer);
        }
    };

    void ReadBlock(Fragment& fragment, SectorNumber startSector, std::int64_t i, std::int64_t pages,
                   std::uint32_t pass);
    void RereadUnreadable(Fragment& fragment, StoredPage& stored, SectorNumber startSector, std::int64_t i,
                          std::uint32_t pass);
    void Store(Fragment& fragment, StoredPage& stored, const std::uint8_t* page);
    void Keep(Fragment& fragment, const std::uint8_t* page);
    void Forget(Fragment& fragment, std::int64_t from);
    void EvictAllBut(SectorNumber startSector);

    FragmentSectorReader* reader_ = nullptr;
    ReadOrigin origin_;
    std::unordered_map<SectorNumber, Fragment> fragments_;
    std::optional<StableBuffer> block_;
    std::size_t keptBytes_ = 0;
    std::uint64_t clock_ = 0;
    std::uint32_t passes_ = 0;
};

// Page i of one fragment for a pass of an evidence routine, through `cache` (nullptr: a cache of
// the pass's own). An unreadable page costs that page only: its sectors are logged, the message
// is shown once per pass, and the routine goes on with the next page, so evidence from
// unreadable pages is simply absent.
class EvidencePageReader {
  public:
    EvidencePageReader(FragmentSectorReader& reader, Observer& observer, EvidenceCache* cache,
                       SectorNumber startSector, std::int64_t pages);

    std::optional<EvidencePage> Read(std::int64_t i);
    std::int64_t Unreadable() const { return unreadable_; }

  private:
    Observer& observer_;
    std::optional<EvidenceCache> ownCache_;
    EvidenceCache& cache_;
    SectorNumber startSector_;
    std::int64_t pages_;
    std::uint32_t pass_;
    std::int64_t unreadable_ = 0;
};

} // namespace vorthal
