/*
 * Saves ticked fragments' pages to files, either all in one file or one file per fragment named by
 * its start sector. In one file, gaps between fragments are filled with zero pages, and a page
 * where two fragments meet goes through RepairJointPage. Every path writes through PageFileWriter
 * and ends in an ExtractionResult whose outcome and files report what happened, with messages
 * shown through the Observer. Separate helpers read page 32 of fragments to show the file names
 * held there, and append the number read from bytes 40 to 49 of page 0 to rows' memos.
 */
#include "assembly/extraction.h"

#include <cstdio>

#include "assembly/fragment_copy.h"
#include "assembly/page_file_writer.h"
#include "base/bytes.h"
#include "page/database_file_fields.h"
#include "page/page_verification.h"

namespace vorthal {

namespace {

constexpr const char* kFileKindTitle = "数据文件类型选择";
constexpr const char* kSavedMessage = "保存完毕";
constexpr const char* kReadError = "read disk error";
constexpr std::int32_t kFileNamePage = 32;

void ShowError(Observer& observer, const std::string& text) {
    observer.ShowMessage(kDefaultMessageTitle, text, MessageIcon::Error);
}

ExtractionResult Saved(ExtractionResult result, Observer& observer) {
    result.outcome = ExtractionOutcome::kSaved;
    observer.ShowMessage(kDefaultMessageTitle, kSavedMessage);
    return result;
}

ExtractionResult WriteFailed(ExtractionResult result, const PageFileWriter& writer, Observer& observer) {
    result.outcome = ExtractionOutcome::kWriteFailed;
    result.error = writer.Error();
    ShowError(observer, "error," + writer.Error());
    return result;
}

// A copy that stopped: at an unreadable page (its message is shown) or at a failed write.
ExtractionResult CopyStopped(ExtractionResult result, const FragmentCopyResult& copy, PageFileWriter& writer,
                             Observer& observer) {
    if (copy.writeFailed) return WriteFailed(std::move(result), writer, observer);
    // Finish keeps the pages copied before the unreadable one in the file.
    writer.Finish();
    result.outcome = ExtractionOutcome::kReadFailed;
    return result;
}

// The first ticked row, from the second on, that begins below the previous one's end.
const FragmentNumbers* FirstUnconnectedRow(std::span<const FragmentNumbers> rows) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A row that begins exactly at the previous end passes. With the previous row ending at
        // 100, a row beginning at 100 is connected and one beginning at 90 is not.
        if (rows[i].beginPage < rows[i - 1].endPage) return &rows[i];
    }
    return nullptr;
}

std::string TrimmedText(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

} // namespace

ExtractionResult ExtractTickedFragments(std::span<const FragmentNumbers> tickedRows, const SplitGrids& splitGrids,
                                        FragmentSectorReader& reader, Observer& observer,
                                        const ExtractionDialogs& dialogs) {
    // Yes gives one combined file, No gives one file per fragment.
    if (observer.AskYesNo(kFileKindTitle, "组合保存成一个文件选是，保存为多个文件选否")) {
        const bool check = observer.AskYesNo(kFileKindTitle, "判断页号重复选是，不判断则选否");
        return ExtractToCombinedFile(tickedRows, check, splitGrids, reader, observer, dialogs);
    }
    return ExtractToFragmentFiles(tickedRows, reader, observer, dialogs);
}

ExtractionResult ExtractToCombinedFile(std::span<const FragmentNumbers> tickedRows, bool checkPageNumbers,
                                       const SplitGrids& splitGrids, FragmentSectorReader& reader, Observer& observer,
                                       const ExtractionDialogs& dialogs) {
    ExtractionResult result;
    if (checkPageNumbers) {
        // Without the check, overlapping rows are copied one after another as they stand.
        if (const FragmentNumbers* row = FirstUnconnectedRow(tickedRows)) {
            ShowError(observer, "error,pageid not connectted:" + std::to_string(row->beginPage));
            result.outcome = ExtractionOutcome::kPagesNotConnected;
            return result;
        }
    }
    const std::optional<std::string> path = dialogs.chooseFile("组合文件", "noname");
    // A cancelled file dialog returns the default result, with no files.
    if (!path) return result;
    PageFileWriter writer;
    if (!writer.Create(*path, reader.Origin())) {
        result.outcome = ExtractionOutcome::kCannotCreate;
        result.error = writer.Error();
        ShowError(observer, "error,无法创建文件\n" + writer.Error());
        return result;
    }
    // Recorded right after creation, so result.files names the file even when a later step fails.
    result.files.push_back(*path);

    PageBuffer jointPage{};
    // Set once a copy reports a last page, and cleared only by a zero-filled gap.
    bool jointIsLastPage = false;
    for (std::size_t s = 0; s < tickedRows.size(); ++s) {
        const FragmentNumbers& row = tickedRows[s];
        if (s > 0) {
            const std::int32_t previousEnd = tickedRows[s - 1].endPage;
            if (previousEnd < row.beginPage) {
                // endPage is one past the last page: a row ending at 100 followed by one beginning
                // at 103 gets 3 zero pages, for pages 100 to 102.
                if (!writer.AppendZeroPages(static_cast<std::int64_t>(row.beginPage) - previousEnd)) {
                    return WriteFailed(std::move(result), writer, observer);
                }
                jointIsLastPage = false;
            } else if (previousEnd == row.beginPage && jointIsLastPage) {
                const JointRepairOutcome repair = RepairJointPage(jointPage, LastPageSector(tickedRows[s - 1]),
                                                                  row.startSector, splitGrids, reader, writer);
                if (repair == JointRepairOutcome::kWriteFailed) return WriteFailed(std::move(result), writer, observer);
                if (repair == JointRepairOutcome::kPrefixUnreadable) {
                    ShowError(observer, kReadError);
                    writer.Finish();
                    result.outcome = ExtractionOutcome::kReadFailed;
                    return result;
                }
            }
        }
        const FragmentCopyResult copy =
            CopyFragmentPages(row, reader, writer, observer, UnreadablePagePolicy::kStop, jointPage);
        if (copy.writeFailed || copy.stoppedAtUnreadable) return CopyStopped(std::move(result), copy, writer, observer);
        if (copy.hasLastPage) jointIsLastPage = true;
    }
    // The final Finish can still fail, and then the result counts as a failed write.
    if (!writer.Finish()) return WriteFailed(std::move(result), writer, observer);
    return Saved(std::move(result), observer);
}

ExtractionResult ExtractToFragmentFiles(std::span<const FragmentNumbers> tickedRows, FragmentSectorReader& reader,
                                        Observer& observer, const ExtractionDialogs& dialogs) {
    ExtractionResult result;
    const std::optional<std::string> folder = dialogs.chooseFolder("保存目录");
    if (!folder) return result;
    for (const FragmentNumbers& row : tickedRows) {
        // For example, startSector 2048 gives "<folder>/2048.hex".
        const std::string path = *folder + "/" + std::to_string(row.startSector) + ".hex";
        PageFileWriter writer;
        if (!writer.Create(path, reader.Origin())) {
            result.outcome = ExtractionOutcome::kCannotCreate;
            result.error = writer.Error();
            ShowError(observer, "error,无法创建文件" + path + "\n" + writer.Error());
            // Stops at the first file that cannot be created; files made before it stay in
            // result.files.
            return result;
        }
        result.files.push_back(path);
        // CopyFragmentPages needs a page buffer, but nothing is carried from one file to the next.
        PageBuffer lastPage{};
        const FragmentCopyResult copy =
            CopyFragmentPages(row, reader, writer, observer, UnreadablePagePolicy::kStop, lastPage);
        if (copy.writeFailed || copy.stoppedAtUnreadable) return CopyStopped(std::move(result), copy, writer, observer);
        if (!writer.Finish()) return WriteFailed(std::move(result), writer, observer);
    }
    return Saved(std::move(result), observer);
}

bool HoldsFileNamePage(const FragmentNumbers& row) {
    // endPage is exclusive: begin 0 and end 33 holds page 32, while end 32 does not.
    return row.beginPage <= kFileNamePage && row.endPage > kFileNamePage;
}

std::vector<std::string> ShowTickedFileNames(std::span<const FragmentNumbers> tickedRows,
                                             FragmentSectorReader& reader, Observer& observer) {
    std::vector<std::string> names;
    for (const FragmentNumbers& row : tickedRows) {
        // break rather than continue: the first row without the page ends the showing for all
        // later rows.
        if (!HoldsFileNamePage(row))
            break;
        PageBuffer page{};
        // Offset in sectors from the fragment's start; a fragment beginning at page 20 is read
        // (32−20)×kSectorsPerPage sectors in.
        const std::int64_t offset = (static_cast<std::int64_t>(kFileNamePage) - row.beginPage) * kSectorsPerPage;
        if (!reader.ReadFragmentSectors(row.startSector, offset, static_cast<std::int32_t>(kSectorsPerPage),
                                        page.data())) {
            ShowError(observer, kReadError);
            break;
        }
        RestoreTornBits(page);
        // Shows "none" when no name can be read from the page.
        names.push_back(ReadDatabaseFileName(page).value_or("none"));
        observer.ShowMessage(kDefaultMessageTitle, names.back());
    }
    return names;
}

std::string LogSequenceNumberText(PageBytes page) {
    // Eight, eight and four hex digits plus the terminator make 21 characters.
    char text[21];
    // Reads bytes 40 to 49 of the page, little-endian, as a 32-bit, a 32-bit and a 16-bit value.
    std::snprintf(text, sizeof text, "%08X%08X%04X", LoadLE32(page.data() + 40), LoadLE32(page.data() + 44),
                  static_cast<unsigned>(LoadLE16(page.data() + 48)));
    return text;
}

bool AppendLogSequenceNumbers(std::span<Fragment> viewRows, FragmentSectorReader& reader, Observer& observer) {
    for (Fragment& row : viewRows) {
        // Only rows beginning at page 0 are read; all others keep their memo.
        if (row.beginPage != 0) continue;
        PageBuffer page{};
        if (!reader.ReadFragmentSectors(row.startSector, 0, static_cast<std::int32_t>(kSectorsPerPage), page.data())) {
            ShowError(observer, kReadError);
            // Stops at the first read failure; memos already extended keep their text.
            return false;
        }
        row.memo = TrimmedText(row.memo) + " " + LogSequenceNumberText(page);
    }
    observer.ShowMessage(kDefaultMessageTitle, "处理完毕");
    return true;
}

} // namespace vorthal
