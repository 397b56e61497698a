// Page reads of the data source served from a window read ahead, so that a large file costs a
// few large reads instead of one request per page: the analysis reads the pages of the fragments
// it takes one at a time and probes candidates at their first pages. A window holds sectors of
// the source, whichever fragment asked for it, so that a candidate lying next to the one probed
// before finds its first pages read; where the windows go mostly unused (candidates rejected at
// their first pages, far apart), requests are read as asked until the reading goes on from one
// of them. The same bytes and the same failures: a window that cannot be read whole is never
// used, and the request is then read exactly as asked. Only over a reader whose sectors are the
// data source's (a fragment's sector at offset k is the source's sector start + k), not a
// fragment content file (which unscrambles page reads only).
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/fragment_reader.h"

namespace vorthal {

class ReadAheadReader final : public FragmentSectorReader {
public:
    // Windows of 2,048 sectors (1 MiB).
    static constexpr std::int64_t kWindowSectors = 2048;

    explicit ReadAheadReader(FragmentSectorReader& source) : source_(source) {}

    // A request shorter than a window comes out of the window, read first where it does not
    // hold the request.
    bool ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                             std::uint8_t* destination) override;
    // The pages at the front of a run that the window holds come out of it, the rest are asked
    // of the source in one request: a window is never read for a run, which would read past the
    // run for nothing where fragments lie apart.
    bool ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage, std::int64_t pageCount,
                           std::uint8_t* destination) override;
    ReadOrigin Origin() const override { return source_.Origin(); }

  private:
    bool Holds(SectorNumber first, std::int64_t count) const;
    void CopyOut(SectorNumber first, std::int64_t count, std::uint8_t* destination);
    bool ReadWindow(SectorNumber first, std::int64_t count);

    FragmentSectorReader& source_;
    std::vector<std::uint8_t> window_;
    SectorNumber windowStart_ = 0;
    std::int64_t windowCount_ = 0; // 0: no window
    std::int64_t windowServed_ = 0; // sectors the window gave out
    // Set when a window gave out little of itself: small requests are read as asked until a run
    // of pages goes on from one of them.
    bool sparse_ = false;
    SectorNumber directEnd_ = -1; // where the last request read as asked ended
    // The sectors of the last window that could not be read: requests in them go straight to
    // the source, as asked.
    SectorNumber failedStart_ = 0;
    SectorNumber failedEnd_ = 0;
};

} // namespace vorthal
