/*
 * Turns a run of pages into a fragment line and appends it to the FragmentList and the view, or
 * puts it in place of the last line. MakeFragmentLine applies the begin-page limit before it reads
 * anything. For a page-0 fragment it then builds the memo from pages read through
 * recorder.readSource, and it fills a Fragment whose end sector, size and end page follow from the
 * page count. RecordFragment and ReplaceLastFragment change the list and the observer only after a
 * line has been made.
 */
#include "scan/record_fragment.h"

#include <array>

#include "base/log_lines.h"
#include "base/size_text.h"
#include "page/database_file_fields.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

// Only fragments longer than kShortFileStartPages read this page, so it always lies inside the
// run.
constexpr std::int64_t kFileNamePage = 32;

// Reads page `pageIndex` of the fragment with its torn bits restored; shows the read error.
bool ReadFragmentPage(FragmentRecorder& recorder, SectorNumber startSector, std::int64_t pageIndex,
                      std::array<std::uint8_t, kPageSize>& page) {
    // Page `pageIndex` starts kSectorsPerPage sectors per page after startSector: page 32 starts
    // 512 sectors in.
    if (!recorder.readSource(static_cast<std::int32_t>(kSectorsPerPage), page.data(),
                             startSector + pageIndex * kSectorsPerPage)) {
        recorder.observer.ShowMessage(kDefaultMessageTitle, kReadDiskErrorMessage);
        return false;
    }
    // The header fields are parsed from this page afterwards, so the bits are restored first.
    RestoreTornBits(page);
    return true;
}

// The file size in pages from page 0 of the fragment, 0 when it cannot be read from the page.
std::optional<std::int64_t> ReadFileSizePages(FragmentRecorder& recorder, SectorNumber startSector) {
    std::array<std::uint8_t, kPageSize> page{};
    if (!ReadFragmentPage(recorder, startSector, 0, page)) return std::nullopt;
    const std::optional<std::int32_t> size = ReadDatabaseFileSize(page);
    if (!size) recorder.observer.AppendLog(LogPane::Scan, kFileSizeUnreadableLine);
    // Only a failed read gives nothing; a size that cannot be parsed is logged and given as 0.
    return size.value_or(0);
}

std::optional<std::string> PageZeroMemo(FragmentRecorder& recorder, std::int32_t pages, SectorNumber startSector) {
    if (pages <= kShortFileStartPages) {
        const std::optional<std::int64_t> size = ReadFileSizePages(recorder, startSector);
        if (!size) return std::nullopt;
        // Sizes are in 8 KB pages: 100 pages give ",size:800KB".
        return std::string(kInvalidFileHeaderMemo) + ",size:" + std::to_string(*size * 8) + "KB";
    }
    // A pending memo without the invalid-header text, such as one carried over from a joined line,
    // is used as it is, with no read.
    if (recorder.pendingMemo.find(kInvalidFileHeaderMemo) == std::string::npos) return recorder.pendingMemo;
    const std::optional<std::int64_t> size = ReadFileSizePages(recorder, startSector);
    if (!size) return std::nullopt;
    std::array<std::uint8_t, kPageSize> page{};
    if (!ReadFragmentPage(recorder, startSector, kFileNamePage, page)) return std::nullopt;
    std::optional<std::string> name = ReadDatabaseFileName(page);
    if (!name) recorder.observer.AppendLog(LogPane::Scan, kFileNameUnreadableLine);
    return name.value_or(kUnknownFileName) + "(" + FileSizeText(*size) + ")";
}

} // namespace

std::string FileSizeText(std::int64_t pages) {
    // 16 sectors per page and 2048 sectors per MB: 1000 pages give 7.8125 MB.
    return MegabytesText(static_cast<double>(pages) * 16.0 / 2048.0);
}

std::optional<std::string> MakeFragmentLine(FragmentRecorder& recorder, std::int32_t fragmentNumber,
                                             std::int32_t pages, std::int32_t beginPage, SectorNumber startSector) {
    // The limit is checked first, so a fragment past it never triggers a read or a message.
    if (recorder.limitBeginPage && beginPage >= recorder.maxBeginPage) return std::nullopt;
    Fragment fragment;
    if (beginPage == 0) {
        std::optional<std::string> memo = PageZeroMemo(recorder, pages, startSector);
        if (!memo) return std::nullopt;
        fragment.memo = std::move(*memo);
    }
    fragment.number = fragmentNumber;
    fragment.startSector = startSector;
    // For example, 3 pages from sector 1000 end at sector 1048.
    fragment.endSector = startSector + kSectorsPerPage * pages;
    fragment.sizeKb = std::int64_t{8} * pages;
    fragment.beginPage = beginPage;
    fragment.endPage = static_cast<std::int32_t>(std::int64_t{beginPage} + pages);
    fragment.visible = true;
    return BuildFragmentLine(fragment);
}

bool RecordFragment(FragmentRecorder& recorder, std::int32_t fragmentNumber, std::int32_t pages,
                    std::int32_t beginPage, SectorNumber startSector) {
    const std::optional<std::string> line = MakeFragmentLine(recorder, fragmentNumber, pages, beginPage, startSector);
    if (!line) return false;
    recorder.fragments.Append(*line);
    recorder.observer.FragmentRowAdded(*line);
    return true;
}

bool ReplaceLastFragment(FragmentRecorder& recorder, std::int32_t fragmentNumber, std::int32_t pages,
                         std::int32_t beginPage, SectorNumber startSector) {
    const std::optional<std::string> line = MakeFragmentLine(recorder, fragmentNumber, pages, beginPage, startSector);
    if (!line) return false;
    recorder.fragments.DeleteLast();
    recorder.observer.LastFragmentRowRemoved();
    recorder.fragments.Append(*line);
    recorder.observer.FragmentRowAdded(*line);
    return true;
}

} // namespace vorthal
