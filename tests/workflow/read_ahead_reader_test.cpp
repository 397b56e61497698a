// Reads served from a window read ahead give the bytes and the failures of the source itself.
#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/assembly/memory_fragment_reader.h"
#include "workflow/read_ahead_reader.h"

namespace vorthal {
namespace {

class ReadAheadReaderTest : public ::testing::Test {
protected:
    ReadAheadReaderTest() : source(6000) {
        std::vector<std::uint8_t> bytes(6000 * kSectorSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / kSectorSize);
        source.Put(0, bytes);
    }
    // The same request through the read-ahead reader and straight from the source.
    void ExpectSameAsSource(SectorNumber start, std::int64_t offset, std::int32_t count) {
        ExpectSame(start, offset, count, [&](std::uint8_t* destination) {
            return reader.ReadFragmentSectors(start, offset, count, destination);
        });
    }
    void ExpectSamePagesAsSource(SectorNumber start, std::int64_t firstPage, std::int64_t pages) {
        ExpectSame(start, firstPage * kSectorsPerPage, static_cast<std::int32_t>(pages * kSectorsPerPage),
                   [&](std::uint8_t* destination) {
                       return reader.ReadFragmentPages(start, firstPage, pages, destination);
                   });
    }
    void ExpectSame(SectorNumber start, std::int64_t offset, std::int32_t count,
                    const std::function<bool(std::uint8_t*)>& readAhead) {
        std::vector<std::uint8_t> ahead(static_cast<std::size_t>(count) * kSectorSize, 0);
        std::vector<std::uint8_t> direct(ahead.size(), 0);
        const int readsBefore = source.reads;
        const bool aheadRead = readAhead(ahead.data());
        readsThroughReader += source.reads - readsBefore;
        const bool directRead = source.ReadFragmentSectors(start, offset, count, direct.data());
        ASSERT_EQ(aheadRead, directRead) << start << "+" << offset;
        if (directRead) {
            EXPECT_EQ(ahead, direct) << start << "+" << offset;
        }
    }

    fixtures::MemoryFragmentReader source;
    ReadAheadReader reader{source};
    int readsThroughReader = 0;
};

TEST_F(ReadAheadReaderTest, PagesOfAFragmentComeFromFewReadsWithTheSameBytes) {
    for (std::int64_t page = 0; page < 200; ++page) ExpectSameAsSource(100, page * 16, 16);
    ExpectSameAsSource(100, -15, 15);   // a prefix is read as asked
    ExpectSameAsSource(3000, 0, 16);    // another fragment
    ExpectSameAsSource(100, 16, 16);    // back to the first
    EXPECT_LE(readsThroughReader, 8); // 204 requests, windows of 128 pages
}

// Candidates probed one after another lie next to each other on the disk: one window serves
// the first pages of several fragments. A run of pages is served from the window as far as the
// window holds it; the rest is asked of the source, and no window is ever read for a run.
TEST_F(ReadAheadReaderTest, NeighbouringFragmentsAndRunsOfPagesShareTheWindow) {
    source.blockReads = true;
    ExpectSameAsSource(100, 0, 16); // the window: sectors 100 to 2147
    ExpectSameAsSource(372, 0, 16); // the next fragment
    ExpectSamePagesAsSource(644, 1, 4);
    EXPECT_EQ(readsThroughReader, 1);
    EXPECT_TRUE(source.pageRequests.empty());

    ExpectSamePagesAsSource(100, 120, 16); // pages 120 to 127 lie in the window
    ExpectSamePagesAsSource(100, 300, 2);  // nowhere near it
    using Run = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(source.pageRequests, (std::vector<Run>{{128, 8}, {300, 2}}));
    ExpectSameAsSource(1000, 0, 16); // the window is still the one read first
    EXPECT_EQ(readsThroughReader, 3);
}

// Candidates rejected at their first pages leave most of a window unread: from then on such
// probes are read as asked, with no window read for them, until a run of pages goes on from one
// of them (a candidate read on), which brings the windows back.
TEST_F(ReadAheadReaderTest, ProbesFarApartAreReadAsAskedUntilTheReadingGoesOn) {
    source.blockReads = true;
    ExpectSameAsSource(100, 0, 16);  // a window, of which one page is used
    ExpectSameAsSource(2200, 0, 16); // as asked
    ExpectSameAsSource(2500, 0, 16);
    ExpectSameAsSource(2516, 0, 16); // next to the one before, yet no window was read there
    EXPECT_EQ(readsThroughReader, 4);

    ExpectSamePagesAsSource(2516, 1, 2); // goes on from the page before: asked as it comes
    ExpectSameAsSource(3000, 0, 16);     // a window again
    ExpectSameAsSource(3272, 0, 16);
    using Run = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(source.pageRequests, (std::vector<Run>{{1, 2}}));
    EXPECT_EQ(readsThroughReader, 6);
}

// Where the source tells its size, the last window ends with it rather than failing there.
TEST_F(ReadAheadReaderTest, TheLastWindowEndsWithTheSource) {
    source.sourceSectors = 6000;
    for (std::int64_t page = 0; page < 62; ++page)
        ExpectSameAsSource(5000, page * 16, 16);
    ExpectSameAsSource(5000, 62 * 16, 16); // runs past the end
    EXPECT_EQ(readsThroughReader, 2);      // the window, then the failing request as asked
}

TEST_F(ReadAheadReaderTest, BadSectorOrTheSourceEndFailOnlyThePagesTheyTouch) {
    source.FailSector(100 + 40 * 16 + 3);
    for (std::int64_t page = 0; page < 60; ++page) ExpectSameAsSource(100, page * 16, 16);
    for (std::int64_t page = 0; page < 200; ++page) ExpectSameAsSource(5000, page * 16, 16); // runs past the end
}

} // namespace
} // namespace vorthal
