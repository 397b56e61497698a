// A disk image for the recovery from the window: two generated databases in fragments. The
// first is the file with gaps of the chain tests (fragments of pages [0,40), [40,120),
// [120,136) and [136,256) at sectors 10000, 12000, 14000 and 16000; its pages 256 to 319 are
// free, all zero, and no scan finds them), which the analysis chains in part and the second
// search completes; the other database ("other.mdf", 200 pages) lies in two fragments between. With
// competitors, the fragment [40,120) of the first file lies three more times further on, so that four
// fragments fit as its successor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/analysis/chain_scenarios.h"
#include "tests/fixtures/database_builder.h"

namespace vorthal::testing {

inline constexpr SectorNumber kRecoveryImageSectors = 32768;
inline constexpr SectorNumber kCompetitorSectors[] = {26000, 28000, 30000};

class RecoveryImage {
  public:
    explicit RecoveryImage(bool withCompetitors = false)
        : file_(fixtures::Protection::kChecksum),
          bytes_(std::size_t{kRecoveryImageSectors} * kSectorSize, 0) {
        for (std::size_t f = 0; f < 5; ++f)
            Place(file_.pages, GapFile::kBegins[f], GapFile::kBegins[f + 1] - GapFile::kBegins[f],
                  GapFile::kStarts[f]);
        fixtures::DatabaseSpec other;
        other.pages = 200;
        other.path = u"C:\\Data\\other.mdf";
        other.objects = {{.objectId = 2001, .iamPage = 2, .firstPage = 40, .pageCount = 100}};
        const std::vector<fixtures::Page> otherPages = fixtures::BuildDatabasePages(other);
        Place(otherPages, 0, 50, 11000);
        Place(otherPages, 50, 150, 22000);
        if (withCompetitors) {
            for (const SectorNumber sector : kCompetitorSectors)
                Place(file_.pages, 40, 80, sector);
        }
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // `count` sectors from `sector`, as the image holds them.
    std::vector<std::uint8_t> Sectors(SectorNumber sector, std::int64_t count) const {
        const auto first = bytes_.begin() + Bytes(sector);
        return {first, first + Bytes(count)};
    }
    const std::vector<fixtures::Page>& FilePages() const { return file_.pages; }

  private:
    static std::ptrdiff_t Bytes(std::int64_t sectors) {
        return static_cast<std::ptrdiff_t>(sectors) * static_cast<std::ptrdiff_t>(kSectorSize);
    }
    void Place(const std::vector<fixtures::Page>& pages, std::int32_t first, std::int32_t count,
               SectorNumber sector) {
        for (std::int32_t k = 0; k < count; ++k) {
            const fixtures::Page& page = pages[static_cast<std::size_t>(first + k)];
            std::copy(page.begin(), page.end(), bytes_.begin() + Bytes(sector + k * kSectorsPerPage));
        }
    }

    GapFile file_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace vorthal::testing
