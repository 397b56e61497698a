/*
 * Turns the core's database-file, combination and successor rows into ReportRow texts in each
 * list's column order, numbers in decimal and names read as UTF-8. The second member of each row
 * is its header-page mark; ticked stays false, and confirmedBy is set only for a combination row
 * with a confirming record.
 */
#include "app/report_rows.h"

namespace vorthal {
namespace {

QString Number(std::int64_t value) {
    return QString::number(value);
}

} // namespace

ReportRow DatabaseFileReportRow(const DatabaseFileRow& row, const DatabaseIdentity& identity) {
    // Every database-file row gets the header-page mark, whatever its begin page.
    return {{Number(row.caption), QString::fromStdString(row.name), Number(row.sizeKb), Number(row.beginPage),
             Number(row.endPage), Number(row.startSector), Number(row.endSector),
             QString::fromStdString(DatabaseIdentityText(identity)),
             QString::fromStdString(CopiesText(identity))},
            true};
}

ReportRow CombinationReportRow(const CombinationRow& row, const FileSystemRecord* confirmingRecord) {
    ReportRow shown{{Number(row.caption), Number(row.sizeKb), Number(row.beginPage), Number(row.endPage),
                     QString::fromStdString(row.memo), Number(row.startSector), Number(row.endSector)},
                    row.image == kFirstPageImage};
    if (confirmingRecord != nullptr)
        shown.confirmedBy = QString::fromStdString(confirmingRecord->name);
    return shown;
}

ReportRow SuccessorReportRow(std::size_t line, const FragmentNumbers& numbers) {
    return {{Number(static_cast<std::int64_t>(line) + 1), Number(numbers.sizeKb), Number(numbers.beginPage),
             Number(numbers.endPage), Number(numbers.startSector), Number(numbers.endSector)},
            numbers.beginPage == 0};
}

} // namespace vorthal
