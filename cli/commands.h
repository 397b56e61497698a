// The commands of vorthal-cli. Each declares its options on the command line it is given, parses
// the arguments after its name with ParseCommandLine (HelpRequested before any work when asked
// for its help) and returns the exit status; it throws UsageError or CommandFailure for the two
// kinds of failure.
#pragma once

#include "cli/command_line.h"

namespace vorthal::cli {

struct Command {
    const char* name;
    const char* usage;   // what follows "vorthal-cli " in a call, lines after the first indented
    const char* summary; // what the command does
    int (*run)(CLI::App& commandLine, const Arguments& arguments);
};

int RunInfo(CLI::App& commandLine, const Arguments& arguments);
int RunScan(CLI::App& commandLine, const Arguments& arguments);
int RunFiles(CLI::App& commandLine, const Arguments& arguments);
int RunExtract(CLI::App& commandLine, const Arguments& arguments);
int RunRecover(CLI::App& commandLine, const Arguments& arguments);
int RunInspect(CLI::App& commandLine, const Arguments& arguments);

} // namespace vorthal::cli
