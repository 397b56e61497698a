// Reading one page of a fragment again, the way every analysis step does: page i of the
// fragment at `startSector` is the 16 sectors at offset 16 x i.
#pragma once

#include <array>
#include <cstdint>

#include "analysis/page_interpretation.h"
#include "base/log_lines.h"
#include "base/observer.h"
#include "base/page_geometry.h"
#include "catalogue/fragment_reader.h"

namespace vorthal {

using PageBuffer = std::array<std::uint8_t, kPageSize>;

inline constexpr const char* kReadDiskError = "read disk error";
// The failure-line tags of a page and of a single sector that cannot be read, as the scan logs
// them.
inline constexpr const char* kUnreadablePageTag = "8192error";
inline constexpr const char* kUnreadableSectorTag = "512error";

inline bool ReadFragmentPage(FragmentSectorReader& reader, SectorNumber startSector, std::int64_t pageIndex,
                             PageBuffer& page) {
    return reader.ReadFragmentSectors(startSector, pageIndex * kSectorsPerPage, static_cast<std::int32_t>(kSectorsPerPage),
                                      page.data());
}

// The read, with the message the analysis shows when it fails.
inline bool ReadFragmentPageOrSay(FragmentSectorReader& reader, Observer& observer, const char* title,
                                  SectorNumber startSector, std::int64_t pageIndex, PageBuffer& page) {
    if (ReadFragmentPage(reader, startSector, pageIndex, page)) return true;
    observer.ShowMessage(title, kReadDiskError);
    return false;
}

// Reads page i of one fragment for the evidence routines. An unreadable page costs that page
// only: its sectors are logged, the message is shown once per fragment, and the routine goes on
// with the next page, so evidence from unreadable pages is simply absent.
class EvidencePageReader {
  public:
    EvidencePageReader(FragmentSectorReader& reader, Observer& observer, SectorNumber startSector)
        : reader_(reader), observer_(observer), startSector_(startSector) {}

    bool Read(std::int64_t i, PageBuffer& page) {
        if (ReadFragmentPage(reader_, startSector_, i, page))
            return true;
        observer_.AppendLog(LogPane::Analysis,
                            FailureLine(kUnreadablePageTag, startSector_ + i * kSectorsPerPage));
        if (unreadable_++ == 0)
            observer_.ShowMessage(kDefaultMessageTitle, kReadDiskError);
        return false;
    }
    std::int64_t Unreadable() const { return unreadable_; }

  private:
    FragmentSectorReader& reader_;
    Observer& observer_;
    SectorNumber startSector_;
    std::int64_t unreadable_ = 0;
};

} // namespace vorthal
