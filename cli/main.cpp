// vorthal-cli: the recovery workflow without a window, for servers and scripts.
#include <iostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/help_layout.h"

namespace {

using vorthal::cli::Command;
using vorthal::cli::Indented;

// The commands in the order that Usage lists them and main looks them up: a name, the usage line,
// a summary and the function that runs it. Usage and summary text may span several lines with
// '\n'. main compares argv[1] with each name in turn and hands the remaining arguments to the
// first command that matches.
constexpr Command kCommands[] = {
    {"info", "info SOURCE [--kind partition|disk] [--free-space]",
     "the data source as source selection sees it, and a whole disk's partitions", vorthal::cli::RunInfo},
    {"scan",
     "scan SOURCE -o SCANINFO [--content CONTENTFILE] [--kind partition|disk] [--all-space]\n"
     "[--begin N] [--end N] [--step N] [--file-id N] [--max-begin-page N] [--read-timeout S]\n"
     "[--resume] [--checkpoint-every S] [--no-fs-records]",
     "scan the source for database pages and save the fragments found;\n"
     "a checkpoint beside SCANINFO lets --resume continue a scan that was interrupted",
     vorthal::cli::RunScan},
    {"files",
     "files SCANINFO [--content CONTENTFILE | --source SOURCE [--kind partition|disk]] [--no-fs-records]",
     "list the database files found in a saved scan, with the file-system record that\n"
     "survives of each",
     vorthal::cli::RunFiles},
    {"extract",
     "extract SCANINFO [--content CONTENTFILE | --source SOURCE [--kind partition|disk]] [--rows LIST]\n"
     "(--list | --each FOLDER | --combined FILE [--check-pages] | --names | --lsn)",
     "the fragments of a saved scan, every row of the fragment list or the rows of --rows:\n"
     "listed, written one file per fragment or into one file (gaps as zero pages), the\n"
     "database file name held in their page 32, or the log sequence number of their page 0",
     vorthal::cli::RunExtract},
    {"recover",
     "recover (SOURCE [scan options] | --scan-info F (--content F | --source S))\n"
     "-o OUTDIR [--file N] [--report report.json]",
     "analyse, complete, check and rebuild every database file found (or row N); a file\n"
     "whose NTFS or FAT record survives is placed by it where its pages agree\n"
     "(--no-fs-records: from the pages alone)",
     vorthal::cli::RunRecover},
    {"inspect", "inspect FILE.mdf [--json]",
     "what a database file holds: the database, then each table with its rows, pages and\n"
     "pages lost (zero, damaged, unreadable or not the table's where the allocation pages\n"
     "say allocated)",
     vorthal::cli::RunInspect},
};

std::string Usage() {
    std::string text =
        "Usage: vorthal-cli COMMAND [OPTIONS]\n\n"
        "Rebuilds lost SQL Server primary data files (.mdf) from a disk, a partition or an image.\n\n"
        "Commands:\n";
    // Each command's usage is set in by two blanks and its summary by eight.
    for (const Command& command : kCommands)
        text += Indented(command.usage, "  ", "        ") + Indented(command.summary, "        ", "        ");
    return text + "\n"
                  "Options:\n"
                  "  --help       show this text (vorthal-cli COMMAND --help: the command's own options)\n"
                  "  --version    show the version\n\n"
                  "Exit status: 0 on success, 1 on failure, 2 on a usage error.\n";
}

// Each command gets a fresh CLI::App, named after it and described by its summary, and adds its
// own options. Exceptions become exit statuses: a help request is printed on standard output with
// status 0, a UsageError on standard error with a pointer to the command's --help and status 2,
// and any other exception, CommandFailure included, gives status 1. UsageError derives from
// std::runtime_error, so its handler must come before the std::exception one or it would end with
// 1.
int Run(const Command& command, const vorthal::cli::Arguments& arguments) {
    CLI::App commandLine(command.summary, command.name);
    vorthal::cli::SetUpCommandLine(commandLine, command.usage);
    try {
        return command.run(commandLine, arguments);
    } catch (const vorthal::cli::HelpRequested& help) {
        std::cout << help.what();
        return 0;
    } catch (const vorthal::cli::UsageError& error) {
        std::cerr << "vorthal-cli " << command.name << ": " << error.what() << " (see vorthal-cli "
                  << command.name << " --help)\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "vorthal-cli " << command.name << ": " << error.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Without a command name the usage goes to standard error and the call counts as a usage
    // error.
    if (argc < 2) {
        std::cerr << Usage();
        return 2;
    }
    const std::string_view name = argv[1];
    // Asked-for help goes to standard output with status 0.
    if (name == "--help" || name == "-h" || name == "help") {
        std::cout << Usage();
        return 0;
    }
    if (name == "--version") {
        std::cout << "vorthal-cli " << VORTHAL_VERSION << '\n';
        return 0;
    }
    for (const Command& command : kCommands) {
        // The command sees only the arguments after its name; with argc == 2 it gets an empty
        // list.
        if (name == command.name)
            return Run(command, vorthal::cli::Arguments(argv + 2, argv + argc));
    }
    // An unrecognised name is a usage error, status 2.
    std::cerr << "vorthal-cli: unknown command '" << name << "' (see vorthal-cli --help)\n";
    return 2;
}
