// The evidence cache: every page of a fragment read once, in few requests in ascending order,
// with the headers of the bytes themselves and the pages the routines look into whole; unreadable pages
// missing in every pass and asked again in each.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/fragment_evidence.h"
#include "page/page_header.h"
#include "tests/assembly/chain_disk.h"

namespace vorthal {
namespace {

using fixtures::ChainDisk;
using PageRequests = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr SectorNumber kStart = 1000;
constexpr std::int64_t kPages = 300;

class EvidenceCacheTest : public ::testing::Test {
  protected:
    EvidenceCacheTest() {
        disk.Place(0, static_cast<std::int32_t>(kPages), kStart);
        disk.reader.blockReads = true;
    }

    // One pass over the fragment; the pages that could not be read.
    std::vector<std::int64_t> Pass() {
        const std::uint32_t pass = cache.BeginPass();
        std::vector<std::int64_t> missing;
        wholePages.clear();
        for (std::int64_t i = 0; i < kPages; ++i) {
            const std::optional<EvidencePage> page = cache.Page(kStart, i, kPages, pass);
            if (!page) {
                missing.push_back(i);
                continue;
            }
            const std::span<const std::uint8_t> bytes =
                disk.FilePages(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i + 1));
            EXPECT_TRUE(std::equal(page->header, page->header + kPageHeaderSize, bytes.begin())) << i;
            EXPECT_EQ(page->whole != nullptr, KeptWhole(page->Header().pageType())) << i;
            if (page->whole != nullptr) {
                EXPECT_TRUE(std::ranges::equal(*page->whole, bytes)) << i;
                wholePages.push_back(i);
            }
        }
        return missing;
    }

    ChainDisk disk;
    EvidenceCache cache{disk.reader};
    std::vector<std::int64_t> wholePages; // of the last pass
};

TEST_F(EvidenceCacheTest, PagesAreReadOnceInGrowingAscendingRequests) {
    // A candidate rejected at its first page costs that page.
    ASSERT_TRUE(cache.Page(kStart, 0, kPages, cache.BeginPass()));
    EXPECT_EQ(disk.reader.reads, 1);

    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(wholePages, (std::vector<std::int64_t>{1, 34})) << "the PFS and IAM pages";
    const PageRequests requests = disk.reader.pageRequests;
    std::int64_t next = 1;
    for (const auto& [first, count] : requests) {
        EXPECT_EQ(first, next);
        next = first + count;
    }
    EXPECT_EQ(next, kPages);
    EXPECT_LE(requests.size(), 9u); // 2, 4, ... 256 pages after the first one
    EXPECT_EQ(disk.reader.reads, static_cast<int>(requests.size()) + 1);

    EXPECT_TRUE(Pass().empty()); // a second routine over the same fragment reads nothing
    EXPECT_EQ(disk.reader.pageRequests, requests);
}

TEST_F(EvidenceCacheTest, AnUnreadablePageIsMissingInEveryPassAndAskedAgainInEach) {
    disk.reader.FailSector(kStart + 37 * kSectorsPerPage + 5);
    EXPECT_EQ(Pass(), std::vector<std::int64_t>{37});
    const int readsOfFirstPass = disk.reader.reads;
    EXPECT_EQ(Pass(), std::vector<std::int64_t>{37});
    EXPECT_EQ(disk.reader.reads, readsOfFirstPass + 1);
}

// One cache serves the steps of a recovery, each reading through a reader of its own: the same
// source is not read again, another source is, and none of the first source's pages is served.
TEST_F(EvidenceCacheTest, AReaderOfTheSameSourceFindsThePagesReadAndAnotherSourceIsReadAfresh) {
    EXPECT_TRUE(Pass().empty());
    fixtures::MemoryFragmentReader sameSource = disk.reader;
    sameSource.reads = 0;
    cache.ReadThrough(sameSource);
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(sameSource.reads, 0);

    // Another database at the same sectors of a source of another size.
    ChainDisk other(static_cast<std::int32_t>(kPages), 40000, fixtures::Protection::kTornBits);
    other.Place(0, static_cast<std::int32_t>(kPages), kStart);
    other.reader.sourceSectors = 40000;
    cache.ReadThrough(other.reader);
    const std::uint32_t pass = cache.BeginPass();
    for (std::int64_t i = 0; i < kPages; ++i) {
        const std::optional<EvidencePage> page = cache.Page(kStart, i, kPages, pass);
        ASSERT_TRUE(page) << i;
        const std::span<const std::uint8_t> bytes =
            other.FilePages(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i + 1));
        ASSERT_TRUE(std::equal(page->header, page->header + kPageHeaderSize, bytes.begin())) << i;
    }
    EXPECT_GT(other.reader.reads, 0);
}

} // namespace
} // namespace vorthal
