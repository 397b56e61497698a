// What tells the pages of the database file under analysis from the pages of other databases
// on the same disk. Every primary data file is file 1, and copies of one database (restored
// from one backup, or made from one template) share page numbers, object ids and allocation
// maps, so the page map alone takes a copy's fragment wherever it fits. Learned, like the page
// map, from the fragments chained:
// - the newest change the database vouches for: its last checkpoint (boot page, page 9) and
//   the changes written to its file header and boot pages. A database that was shut down or
//   detached holds no page newer than that. When its own chained pages show a newer one (it
//   stopped without a checkpoint), the bound is not used.
// - the links of its page chains: a page's previous page names it as its next, and back.
// - the log blocks its pages were last changed in: pages changed together share a block, and
//   copies that went their own ways wrote their changes into other blocks. Blocks that other
//   databases on the disk hold as well (those of the template every database is made from,
//   or of the backup copies were restored from) tell nothing and are not counted.
// A fragment teaches only up to a page that fails its verification: the scan runs one file's
// pages on into another file's where their page numbers continue, and the page where the two
// meet holds sectors of both.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include "analysis/fragment_evidence.h"
#include "catalogue/fragment_reader.h"
#include "page/page_header.h"
#include "page/page_verification.h"

namespace vorthal {

enum class CopyConflict : std::uint8_t {
    kNone,
    kNewerThanDatabase, // the page was changed after the database's last checkpoint
    kLinks,             // its links contradict the links of the chained pages
};

// Log blocks as numbers: the virtual log file's sequence number and the block.
using LogBlockSet = std::unordered_set<std::uint64_t>;

// A link to a page of another file of the database.
inline constexpr std::int32_t kOtherFileLink = -2;

// A page's previous and next page in its page chain, each as one number: the page in file 1, 0
// for none, kOtherFileLink for a page of another file.
struct PageLinks {
    std::int32_t previous = 0;
    std::int32_t next = 0;
};

// The links of a data, index or IAM page that lies at its place (version 1, carrying
// `pageNumber`); nothing for any other page.
std::optional<PageLinks> ChainLinksAt(const PageHeader& header, std::int64_t pageNumber);

struct CopyPageJudgement {
    CopyConflict conflict = CopyConflict::kNone;
    // +1: last changed in a log block that only the chained pages were changed in as well; -1:
    // in one that only pages of other databases were changed in; 0 otherwise.
    std::int8_t logBlockVote = 0;
};

class CopyEvidence {
  public:
    // Forgets everything; links are kept for pages 0 to sizePages - 1. `otherDatabases`: the
    // log blocks of the pages of the other database files found on the disk.
    void Reset(std::int32_t sizePages, LogBlockSet otherDatabases = {});

    // A chained fragment's pages follow, in page order.
    void BeginFragment() { fragmentBroken_ = false; }
    // One page of the chained fragment, as read (only header fields are used, and the boot
    // page's record after its torn bits are restored). `mayBeAllocated`: the page map does
    // not mark the page free; a free page's links are stale and teach nothing. From a page that
    // fails its verification on, the fragment teaches nothing.
    void Learn(const EvidencePage& page, std::int64_t pageNumber, bool mayBeAllocated);

    // One page of a candidate fragment at `pageNumber`, by its header.
    CopyPageJudgement Judge(const PageHeader& header, std::int64_t pageNumber, bool mayBeAllocated) const;

    // The last checkpoint read from the boot page, if a chained fragment held it.
    const std::optional<LogSequenceNumber>& Checkpoint() const { return checkpoint_; }
    // The bound in force: no page of the database is newer. Nothing when the checkpoint is
    // unknown or the chained pages show that the database stopped without one.
    std::optional<LogSequenceNumber> NewestChange() const;

  private:
    static constexpr std::int32_t kUnknownLink = std::numeric_limits<std::int32_t>::min();
    struct Links {
        std::int32_t previous = kUnknownLink;
        std::int32_t next = kUnknownLink;
    };
    void LearnLinks(const PageHeader& header, std::int64_t pageNumber);
    bool LinksContradict(const PageHeader& header, std::int64_t pageNumber) const;
    bool Covers(std::int64_t pageNumber) const;
    Links* LinksOf(std::int64_t pageNumber);
    const Links* LinksOf(std::int64_t pageNumber) const;

    std::optional<LogSequenceNumber> checkpoint_;
    LogSequenceNumber headerChanges_; // newest change of the file header and boot pages
    LogSequenceNumber newestLearned_; // newest change of any chained page
    std::vector<Links> links_;
    LogBlockSet logBlocks_;
    LogBlockSet otherDatabases_;
    bool fragmentBroken_ = false;
};

// The log blocks of the pages of a database file's first fragment (at most its first
// `maxPages`), its own pages only, up to a page that fails its verification; unreadable pages
// are left out. Read through `cache`, the pages are there for the analyses that follow.
LogBlockSet FirstFragmentLogBlocks(EvidenceCache& cache, SectorNumber startSector, std::int64_t pages,
                                   std::int64_t maxPages);
LogBlockSet FirstFragmentLogBlocks(FragmentSectorReader& reader, SectorNumber startSector, std::int64_t pages,
                                   std::int64_t maxPages);

} // namespace vorthal
