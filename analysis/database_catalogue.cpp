/*
 * Lists the database files among the fragment list lines. Each line whose numbers read, that
 * begins at page 0 and is not hidden becomes a row, captioned from 1 in line order and named by
 * its memo. In content file mode, a row whose fragment reaches page 32 is renamed with the file
 * name read from that page and the size read from page 0. Any read failure has already shown its
 * message and leaves the memo name in place.
 */
#include "analysis/database_catalogue.h"

#include <optional>
#include <string_view>

#include "analysis/fragment_page.h"
#include "page/database_file_fields.h"
#include "page/page_bytes.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

constexpr std::int64_t kFileNamePage = 32;
constexpr const char* kMessTitle = "mess";

// Name and size of the file whose first fragment starts at `startSector`, read from pages 0
// and 32; nothing after a failure, whose message has been shown.
std::optional<std::string> ReadNameAndSize(FragmentSectorReader& reader, Observer& observer, SectorNumber startSector) {
    PageBuffer page;
    // Page 0 is read and reported under the "mess" title; page 32 below is reported under the
    // default title.
    if (!ReadFragmentPageOrSay(reader, observer, kMessTitle, startSector, 0, page)) return std::nullopt;
    RestoreTornBits(page);
    const std::optional<std::int32_t> sizePages = ReadDatabaseFileSize(page);
    if (!sizePages) {
        observer.ShowMessage(kMessTitle, "get file size error");
        return std::nullopt;
    }
    if (!ReadFragmentPageOrSay(reader, observer, kDefaultMessageTitle, startSector, kFileNamePage, page)) return std::nullopt;
    RestoreTornBits(page);
    const std::optional<std::string> name = ReadDatabaseFileName(page);
    if (!name) {
        observer.ShowMessage(kDefaultMessageTitle, "get file name error");
        return std::nullopt;
    }
    // Both pages have their torn bits restored before their fields are read.
    return NameWithSize(*name, *sizePages);
}

} // namespace

// A blank or all-space visibility field counts as shown; only a field that is exactly "N" once
// spaces are trimmed hides the line.
bool IsHiddenLine(const FragmentList& fragments, std::size_t line) {
    const std::string_view flag = fragments.Field(line, kFieldVisibility);
    const auto first = flag.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    const auto last = flag.find_last_not_of(' ');
    return flag.substr(first, last - first + 1) == "N";
}

std::string NameWithSize(const std::string& fileName, std::int64_t sizePages) {
    // Pages are 8 KB each, so "data.mdf" of 1280 pages gives "data.mdf:10240KB".
    return fileName + ":" + std::to_string(sizePages * 8) + "KB";
}

std::vector<DatabaseFileRow> ListDatabaseFiles(const FragmentList& fragments, bool contentFileMode,
                                               FragmentSectorReader& reader, Observer& observer) {
    std::vector<DatabaseFileRow> rows;
    for (std::size_t i = 0; i < fragments.Count(); ++i) {
        const FragmentNumbers* numbers = fragments.Numbers(i);
        // Only first fragments start a row: a line beginning past page 0 is a later part of some
        // file.
        if (numbers == nullptr || numbers->beginPage > 0 || IsHiddenLine(fragments, i)) continue;
        rows.push_back({.caption = static_cast<std::int32_t>(rows.size() + 1),
                        .name = std::string(fragments.Field(i, kFieldMemo)),
                        .sizeKb = numbers->sizeKb,
                        .beginPage = numbers->beginPage,
                        .endPage = numbers->endPage,
                        .startSector = numbers->startSector,
                        .endSector = numbers->endSector,
                        .lineIndex = i});
    }
    if (!contentFileMode) return rows;
    for (DatabaseFileRow& row : rows) {
        // The fragment must hold pages 0 to 32, that is at least 33 pages; 32 or fewer means page
        // 32 lies outside it.
        if (PagesOfSizeKb(row.sizeKb) <= kFileNamePage) continue;
        if (auto name = ReadNameAndSize(reader, observer, row.startSector)) row.name = std::move(*name);
    }
    return rows;
}

} // namespace vorthal
