/*
 * Prints a session's database files as a tab-separated table on standard output. ListDatabaseFiles
 * gives the rows and IdentifyDatabaseFiles one identity per row, read by the same index; for each
 * row the file-system records starting at its start sector are summarised. A count of rows ends
 * the table.
 */
#include "cli/database_file_listing.h"

#include <iostream>

#include "analysis/database_catalogue.h"
#include "analysis/database_identity.h"
#include "analysis/record_placement.h"
#include "cli/cli_observer.h"

namespace vorthal::cli {

namespace {

// The record whose content begins where the file's page 0 lies: its name and size.
std::string RecordText(const std::vector<const FileSystemRecord*>& records) {
    // "-" when no record starts at the row's start sector.
    if (records.empty()) return "-";
    const FileSystemRecord& record = *records.front();
    // The size is truncated to whole KB: 1536 bytes shows as 1 KB.
    std::string text = record.name + " (" + std::to_string(record.sizeBytes / 1024) + " KB, " +
                       (record.inUse ? "in use" : "deleted") + ")";
    // Only the first record is named; three records add " and 2 more".
    if (records.size() > 1) text += " and " + std::to_string(records.size() - 1) + " more";
    return text;
}

} // namespace

void PrintDatabaseFiles(Session& session) {
    CliObserver observer;
    const std::vector<DatabaseFileRow> rows =
        ListDatabaseFiles(session.fragments, session.ContentFileMode(), session, observer);
    const std::vector<DatabaseIdentity> identities = IdentifyDatabaseFiles(rows, session);
    std::cout << "row\tname\tsize(KB)\tstart sector\tfile-system record\tdatabase\tcopies\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const DatabaseFileRow& row = rows[r];
        std::cout << row.caption << '\t' << row.name << '\t' << row.sizeKb << '\t' << row.startSector << '\t'
                  << RecordText(RecordsStartingAt(session.fileSystemRecords, row.startSector)) << '\t'
                  << DatabaseIdentityText(identities[r]) << '\t' << CopiesText(identities[r]) << '\n';
    }
    std::cout << rows.size() << " database file(s)\n";
}

} // namespace vorthal::cli
