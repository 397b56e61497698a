// The command line of one vorthal-cli command: its options are declared on a CLI::App, and one
// parse gives their values, the plain arguments, and the usage errors worded as vorthal-cli
// words them.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorthal::cli {

using Arguments = std::vector<std::string>;

// A mistake in how the command was called: exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure of the work itself: exit status 1.
class CommandFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// --help or -h among the arguments: nothing is done; what() is the command's help.
class HelpRequested : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Makes `app` the command line of a command called as `usage` shows (what follows
// "vorthal-cli ", '\n' before each later line): its help laid out by HelpLayout, an option given
// twice taking its last value.
void SetUpCommandLine(CLI::App& app, const std::string& usage);

// An option that takes one value, shown in the help as "NAME PLACEHOLDER".
void AddValueOption(CLI::App& commandLine, const std::string& name, const std::string& placeholder,
                    std::optional<std::string>& value, const std::string& help);

// Parses `arguments` (those after the command's name) into the options declared on `app` and
// returns the plain arguments. Throws HelpRequested when --help or -h is given, and UsageError
// for an unknown option, a missing value or a number of plain arguments other than
// `plainArguments`.
Arguments ParseCommandLine(CLI::App& app, const Arguments& arguments, std::size_t plainArguments);

} // namespace vorthal::cli
