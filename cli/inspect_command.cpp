// vorthal-cli inspect: what a database file holds, read from its own catalogue.
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/inspection_json.h"
#include "cli/json_text.h"
#include "inspection/database_inspection.h"
#include "inspection/inspection_text.h"
#include "inspection/page_source.h"

namespace vorthal::cli {

// The --json flag is declared on the command line before ParseCommandLine runs, so that parsing
// accepts it; the one plain argument is the path of the database file.
int RunInspect(CLI::App& commandLine, const Arguments& arguments) {
    bool json = false;
    commandLine.add_flag("--json", json, "one JSON object with \"database\" and \"tables\" instead of lines");
    const std::string path = ParseCommandLine(commandLine, arguments, 1)[0];
    std::unique_ptr<FilePageSource> source;
    // The FilePageSource constructor's runtime_error is rethrown as CommandFailure with the same
    // message, so it is reported as a failure of the work rather than a mistake in the call.
    try {
        source = std::make_unique<FilePageSource>(path);
    } catch (const std::runtime_error& error) {
        throw CommandFailure(error.what());
    }
    const DatabaseInspection inspection = InspectDatabase(*source);
    // The command fails only when neither the boot page nor any table could be read; a file with a
    // boot page and no tables is still printed. The reason given is the first problem recorded, or
    // "no pages" when none was.
    if (!inspection.boot && inspection.tables.empty())
        throw CommandFailure(
            path + ": no database catalogue could be read (" +
            (inspection.problems.empty() ? std::string("no pages") : inspection.problems.front()) + ")");
    if (json) {
        std::cout << JsonText(InspectionJson(inspection)) << '\n';
    } else {
        for (const auto& line : InspectionLines(inspection))
            std::cout << line << '\n';
    }
    return 0;
}

} // namespace vorthal::cli
