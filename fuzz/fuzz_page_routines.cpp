// The page routines over any 8,192 bytes: the header tests, VerifyPage, the torn bits, the file
// size and name, the slot offsets, and the PFS and IAM rows and page links as the page map
// learns them (after a PFS page that marks every page allocated, so that every kind of page is
// read) and matches candidates against them.
#include <algorithm>

#include "analysis/page_map.h"
#include "fuzz/fuzz_input.h"
#include "page/database_file_fields.h"
#include "page/page_bytes.h"
#include "page/page_header.h"
#include "page/page_verification.h"
#include "page/page_recognition.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/fragment_image.h"

using namespace vorthal;

namespace {

void HeaderTests(const fixtures::Page& page) {
    const PageHeader header = PageHeader::At(page.data());
    for (const std::uint16_t target : {std::uint16_t{1}, header.fileNumber()}) {
        IsDataPage(header, target);
        IsFileHeaderPage(header, target);
        IsFirstPfsPage(header, target);
        IsNextPage(target, header.pageNumber(), header);
    }
}

void Interpretation(fixtures::Page page) {
    VerifyPage(page);
    for (int slot = -1; slot < 4100; slot += 37) SlotOffset(page, slot);
    ReadDatabaseFileSize(page);
    ReadDatabaseFileName(page);
    RestoreTornBits(page);
    VerifyPage(page);
    ReadDatabaseFileSize(page);
    ReadDatabaseFileName(page);
}

// The page learned as page `pageNumber` of a file of two PFS intervals, then matched.
void PageMapRoutines(const fixtures::Page& page, std::int32_t pageNumber, std::int64_t sectorsPerCluster) {
    static const fixtures::Page pfs =
        fixtures::MakePfsPage(1, std::vector<std::uint8_t>(fixtures::kPfsInterval, fixtures::kPfsAllocated));
    fixtures::FragmentImage image;
    image.WritePage(0, pfs);
    image.WritePage(16, page);
    fuzz::QuietObserver observer;
    const PageEvidenceSources sources{image, sectorsPerCluster, observer};
    PageMap map;
    map.Reset(2 * fixtures::kPfsInterval);
    BuildPageMap(map, sources, 1, 1, 0);
    BuildPageMap(map, sources, 1, pageNumber, 16);
    BuildPageMapFromPfs(map, sources, 2, pageNumber - 1, 0);
    MatchFragment(map, sources, 1, pageNumber, 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::int64_t sectorsPerCluster = std::int64_t{1} << (data[0] % 6); // 1 to 32
    fixtures::Page page{};
    std::copy_n(data + 1, std::min(size - 1, page.size()), page.begin());
    HeaderTests(page);
    Interpretation(page);
    const std::int32_t ownNumber = PageHeader::At(page.data()).pageNumber();
    PageMapRoutines(page, std::clamp<std::int32_t>(ownNumber, 2, 2 * fixtures::kPfsInterval - 1), sectorsPerCluster);
    return 0;
}
