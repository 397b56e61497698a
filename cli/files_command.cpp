// vorthal-cli files: the database files found in a saved scan, as the third tab lists them.
#include "cli/commands.h"
#include "cli/database_file_listing.h"
#include "cli/session_source.h"

namespace vorthal::cli {

int RunFiles(const Arguments& arguments) {
    OptionSpec spec(1);
    AddSavedScanOptions(spec);
    spec.Add({"--no-fs-records", "", "do not look for the file-system records of the database files"});
    const ParsedOptions options = ParseOptions(arguments, spec);
    const std::unique_ptr<Session> session = NewSession();
    OpenSavedScan(*session, options.positionals()[0], options.Value("--content"), options.Value("--source"),
                  KindIsPartition(options), !options.Has("--no-fs-records"));
    PrintDatabaseFiles(*session);
    return 0;
}

} // namespace vorthal::cli
