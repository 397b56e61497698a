// Command-line options shared by the commands of vorthal-cli: each command declares the options
// it accepts once, with what they do, and the same declaration parses the arguments and makes
// the command's --help.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorthal::cli {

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

// --help or -h among the arguments: nothing is done; the command's options, as OptionsHelp
// gives them, are shown instead.
class HelpRequested : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Option {
    std::string name;  // e.g. "--kind"
    std::string value; // what the value is, e.g. "partition|disk"; empty for a flag
    std::string help;  // what the option does; '\n' starts another line
};

struct OptionSpec {
    explicit OptionSpec(std::size_t plainArguments) : positionals(plainArguments) {}

    std::vector<Option> options;
    std::size_t positionals; // how many plain arguments the command takes

    // Adds an option; a name that is there already keeps its first entry, so that groups of
    // options shared by several commands may overlap.
    OptionSpec& Add(Option option);
    const Option* Find(const std::string& name) const;
};

// The options of `spec`, one per line (with --help), aligned, for the command's help.
std::string OptionsHelp(const OptionSpec& spec);

class ParsedOptions {
  public:
    const std::vector<std::string>& positionals() const { return positionals_; }
    bool Has(const std::string& flag) const { return flags_.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const;

  private:
    friend ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const OptionSpec& spec);
    std::vector<std::string> positionals_;
    std::set<std::string> flags_;
    std::map<std::string, std::string> values_;
};

// Throws HelpRequested when --help or -h is given, and UsageError for an unknown option, a
// missing value or a wrong number of arguments.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const OptionSpec& spec);

// --kind partition|disk, for the commands that choose a source.
void AddKindOption(OptionSpec& spec);

// "--kind partition|disk": true for partition, false for disk, nothing when not given.
std::optional<bool> KindIsPartition(const ParsedOptions& options);

} // namespace vorthal::cli
