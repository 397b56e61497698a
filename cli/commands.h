// The commands of vorthal-cli. Each takes the arguments after its name and returns the exit
// status; it throws UsageError or CommandFailure for the two kinds of failure, and
// HelpRequested (from ParseOptions, before any work) when asked for its help.
#pragma once

#include <string>
#include <vector>

namespace vorthal::cli {

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;   // what follows "vorthal-cli " in a call, lines after the first indented
    const char* summary; // what the command does
    int (*run)(const Arguments& arguments);
};

int RunInfo(const Arguments& arguments);
int RunScan(const Arguments& arguments);
int RunFiles(const Arguments& arguments);
int RunExtract(const Arguments& arguments);
int RunRecover(const Arguments& arguments);
int RunInspect(const Arguments& arguments);

} // namespace vorthal::cli
