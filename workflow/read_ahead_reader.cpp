#include "workflow/read_ahead_reader.h"

#include <algorithm>

namespace vorthal {

bool ReadAheadReader::ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                                          std::uint8_t* destination) {
    const SectorNumber first = fragmentStart + offset;
    if (count <= 0 || count >= kWindowSectors || (!Holds(first, count) && !ReadWindow(first, count))) {
        directEnd_ = first + count;
        return source_.ReadFragmentSectors(fragmentStart, offset, count, destination);
    }
    CopyOut(first, count, destination);
    return true;
}

bool ReadAheadReader::ReadFragmentPages(SectorNumber fragmentStart, std::int64_t firstPage,
                                        std::int64_t pageCount, std::uint8_t* destination) {
    const SectorNumber first = fragmentStart + firstPage * kSectorsPerPage;
    // The pages at the front of the run that the window holds come out of it.
    const std::int64_t held =
        pageCount > 0 && Holds(first, kSectorsPerPage)
            ? std::min(pageCount, (windowStart_ + windowCount_ - first) / kSectorsPerPage)
            : 0;
    if (held > 0)
        CopyOut(first, held * kSectorsPerPage, destination);
    // A run that goes on from a request read as asked: the reading is no longer sparse.
    if (held == 0 && first == directEnd_)
        sparse_ = false;
    directEnd_ = first + pageCount * kSectorsPerPage;
    return held == pageCount ||
           source_.ReadFragmentPages(fragmentStart, firstPage + held, pageCount - held,
                                     destination + static_cast<std::size_t>(held) * kPageSize);
}

bool ReadAheadReader::Holds(SectorNumber first, std::int64_t count) const {
    return windowCount_ > 0 && first >= windowStart_ && first + count <= windowStart_ + windowCount_;
}

void ReadAheadReader::CopyOut(SectorNumber first, std::int64_t count, std::uint8_t* destination) {
    const auto from =
        window_.begin() + static_cast<std::ptrdiff_t>((first - windowStart_) * std::int64_t{kSectorSize});
    std::copy_n(from, static_cast<std::size_t>(count) * kSectorSize, destination);
    windowServed_ += count;
}

bool ReadAheadReader::ReadWindow(SectorNumber first, std::int64_t count) {
    // Most of a window left unused: the requests lie apart (candidates rejected at their first
    // pages), and windows would read mostly what nobody asks for.
    if (windowCount_ > 0 && windowServed_ * 4 < windowCount_) {
        sparse_ = true;
        windowCount_ = 0;
    }
    if (sparse_ || first < 0 || (first >= failedStart_ && first < failedEnd_))
        return false;
    // A window never reaches past the end of the source where the source tells it.
    const SectorNumber sourceSectors = source_.Origin().sourceSectors;
    const std::int64_t length =
        sourceSectors > 0 ? std::min(kWindowSectors, sourceSectors - first) : kWindowSectors;
    if (length < count)
        return false;
    window_.resize(static_cast<std::size_t>(kWindowSectors) * kSectorSize);
    windowCount_ = 0;
    // The window is read as the sectors of a fragment that starts at its first sector.
    if (!source_.ReadFragmentSectors(first, 0, static_cast<std::int32_t>(length), window_.data())) {
        // It reaches past the source, or holds a bad sector.
        failedStart_ = first;
        failedEnd_ = first + length;
        return false;
    }
    windowStart_ = first;
    windowCount_ = length;
    windowServed_ = 0;
    return true;
}

} // namespace vorthal
