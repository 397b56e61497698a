// vorthal-cli: the recovery workflow without a window, for servers and scripts.
#include <iostream>
#include <string_view>

#include "cli/commands.h"
#include "cli/options.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: vorthal-cli COMMAND [OPTIONS]

Rebuilds lost SQL Server primary data files (.mdf) from a disk, a partition or an image.

Commands:
  info SOURCE [--kind partition|disk] [--free-space]
        the data source as source selection sees it
  scan SOURCE -o SCANINFO [--content CONTENTFILE] [--kind partition|disk] [--all-space]
        [--begin N] [--end N] [--step N] [--file-id N] [--max-begin-page N] [--read-timeout S]
        [--resume] [--checkpoint-every S] [--no-fs-records]
        scan the source for database pages and save the fragments found;
        a read that gets no answer within S seconds (default 120) ends the run;
        a checkpoint beside SCANINFO (every 60 s, --checkpoint-every S) lets --resume
        continue a scan that was interrupted
  files SCANINFO [--content CONTENTFILE | --source SOURCE [--kind partition|disk]] [--no-fs-records]
        list the database files found in a saved scan, with the file-system record that
        survives of each
  recover (SOURCE [scan options] | --scan-info F (--content F | --source S))
        -o OUTDIR [--file N] [--report report.json]
        analyse, complete, check and rebuild every database file found (or row N); a file
        whose NTFS or FAT record survives is placed by it where its pages agree
        (--no-fs-records: from the pages alone)
  inspect FILE.mdf [--json]
        what a database file holds: the database, then each table with its rows, pages and
        pages lost (zero, damaged, unreadable or not the table's where the allocation pages
        say allocated)

Options:
  --help       show this text
  --version    show the version

Exit status: 0 on success, 1 on failure, 2 on a usage error.
)";

constexpr vorthal::cli::Command kCommands[] = {
    {"info", vorthal::cli::RunInfo},
    {"scan", vorthal::cli::RunScan},
    {"files", vorthal::cli::RunFiles},
    {"recover", vorthal::cli::RunRecover},
    {"inspect", vorthal::cli::RunInspect},
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (name == "--version") {
        std::cout << "vorthal-cli " << VORTHAL_VERSION << '\n';
        return 0;
    }
    for (const auto& command : kCommands) {
        if (name != command.name) continue;
        try {
            return command.run(vorthal::cli::Arguments(argv + 2, argv + argc));
        } catch (const vorthal::cli::UsageError& error) {
            std::cerr << "vorthal-cli " << name << ": " << error.what() << " (see vorthal-cli --help)\n";
            return 2;
        } catch (const std::exception& error) {
            std::cerr << "vorthal-cli " << name << ": " << error.what() << '\n';
            return 1;
        }
    }
    std::cerr << "vorthal-cli: unknown command '" << name << "' (see vorthal-cli --help)\n";
    return 2;
}
