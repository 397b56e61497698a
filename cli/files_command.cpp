// vorthal-cli files: the database files found in a saved scan, as the third tab lists them.
#include "cli/commands.h"
#include "cli/database_file_listing.h"
#include "cli/session_source.h"
#include "cli/source_choice.h"

namespace vorthal::cli {

int RunFiles(CLI::App& commandLine, const Arguments& arguments) {
    SavedScanArguments from;
    std::optional<std::string> kind;
    bool noFileSystemRecords = false;
    AddSavedScanOptions(commandLine, from);
    AddKindOption(commandLine, kind);
    commandLine.add_flag("--no-fs-records", noFileSystemRecords,
                         "do not look for the file-system records of the database files");
    const Arguments scanInfo = ParseCommandLine(commandLine, arguments, 1);
    const std::unique_ptr<Session> session = NewSession();
    OpenSavedScan(*session, scanInfo[0], from, KindIsPartition(kind), !noFileSystemRecords);
    PrintDatabaseFiles(*session);
    return 0;
}

} // namespace vorthal::cli
