// The two steps the builder and the combined extraction share: copying a fragment's pages into
// a page file, and repairing the page split at the joint of two adjacent fragments.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/split_page_repair.h"
#include "assembly/page_file_writer.h"
#include "assembly/page_provenance.h"
#include "assembly/tail_search.h"
#include "base/observer.h"
#include "catalogue/fragment_reader.h"
#include "page/page_bytes.h"
#include "scan/fragment_line.h"

namespace vorthal {


// What to do with a page that cannot be read: write it as zeros and go on (the builder), or
// stop the copy (the extraction tools).
enum class UnreadablePagePolicy { kWriteZeros, kStop };

struct FragmentCopyResult {
    std::int64_t pagesCopied = 0;
    std::int64_t pagesUnreadable = 0;
    std::vector<std::int32_t> unreadablePages; // their page numbers in the file, ascending
    bool stoppedAtUnreadable = false; // kStop only: the unreadable page was not written
    bool writeFailed = false;
    bool hasLastPage = false;         // `lastPage` holds the last page appended
};

// Appends the fragment's pages (its size in KB / 8, rounded) to `writer`: page v is 16 sectors
// at offset 16 x v from its start sector. Each unreadable page shows "read disk error" (title
// "提示") and each of its sectors that fails goes to the assembly log as a failure line. The
// last page appended is left in `lastPage`; each page appended is recorded in `provenance` when
// there is one.
FragmentCopyResult CopyFragmentPages(const FragmentNumbers& fragment, FragmentSectorReader& reader,
                                     PageFileWriter& writer, Observer& observer, UnreadablePagePolicy policy,
                                     PageBuffer& lastPage, PageProvenance* provenance = nullptr);

enum class JointRepairOutcome {
    kUnchanged,        // the page as read is confirmed, or no cluster boundary can cut it
    kUnconfirmed,      // no version is confirmed: the page stays as read
    kRepaired,         // a version with a tail from the prefix is confirmed and replaced the last page
    kFoundElsewhere,   // a version with a tail the search found is confirmed and replaced the last page
    kPrefixUnreadable, // the 15 sectors before the next fragment could not be read; nothing changed
    kWriteFailed,
};

// The split-page repair at a joint: `jointPage` is the page appended last (the previous
// fragment's last page, read at `jointStart`); the next fragment starts at `nextStart`. When
// the sectors in front of it confirm no version, `search` (if any) looks elsewhere. On
// kRepaired and kFoundElsewhere `jointPage` holds the completed page, which also replaced the
// last page of `writer`; `provenance`, when there is one, learns what became of the page.
JointRepairOutcome RepairJointPage(PageBuffer& jointPage, SectorNumber jointStart, SectorNumber nextStart,
                                   const SplitGrids& grids, FragmentSectorReader& reader, PageFileWriter& writer,
                                   PageProvenance* provenance = nullptr, const TailSearch* search = nullptr);

// The last page of a fragment that the next one does not follow directly (pages are missing
// between them, or the chain ends): when it is not confirmed as read, `search` looks for its
// tail; as RepairJointPage otherwise.
JointRepairOutcome CompleteRowEndPage(PageBuffer& lastPage, const TailSearchPlace& place, const SplitGrids& grids,
                                      const TailSearch* search, PageFileWriter& writer, PageProvenance* provenance);

} // namespace vorthal
