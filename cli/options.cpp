/*
 * Declares, parses and documents command-line options from one OptionSpec. Add collects the
 * options, ParseOptions sorts each argument through Find into a flag, an option with its value or
 * a plain argument, and OptionsHelp lays the same entries out as aligned help lines. ParsedOptions
 * can be filled only by ParseOptions, its friend, and is read afterwards through Has, Value and
 * positionals.
 */
#include "cli/options.h"

#include <algorithm>

namespace vorthal::cli {
namespace {

// Options whose name and value fit in this many columns have their help on the same line.
constexpr std::size_t kHelpColumn = 26;

bool AsksForHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

// "  --kind partition|disk   what the image holds", the help's later lines under its first.
std::string OptionLine(const std::string& left, const std::string& help) {
    const std::string indent(kHelpColumn + 2, ' ');
    std::string text = "  " + left;
    // With kHelpColumn 26, "--kind partition|disk" (21 characters) gets 5 blanks of padding, so
    // its help starts at column 28, the width of the indent. A left part of 26 characters or more
    // would leave no blank before the help, so the help moves to the next line instead.
    if (left.size() + 1 > kHelpColumn)
        text += "\n" + indent;
    else
        text += std::string(kHelpColumn - left.size(), ' ');
    // A blank indent follows each '\n' in the help, so that its later lines line up under the
    // first.
    for (const char c : help) {
        text += c;
        if (c == '\n')
            text += indent;
    }
    return text + "\n";
}

} // namespace

OptionSpec& OptionSpec::Add(Option option) {
    // A name that is there already is ignored, and its first entry keeps its place and help.
    if (Find(option.name) == nullptr)
        options.push_back(std::move(option));
    return *this;
}

const Option* OptionSpec::Find(const std::string& name) const {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&name](const Option& option) { return option.name == name; });
    return found == options.end() ? nullptr : &*found;
}

std::string OptionsHelp(const OptionSpec& spec) {
    std::string text;
    for (const Option& option : spec.options)
        text +=
            OptionLine(option.value.empty() ? option.name : option.name + " " + option.value, option.help);
    return text + OptionLine("-h, --help", "show this text");
}

std::optional<std::string> ParsedOptions::Value(const std::string& option) const {
    const auto found = values_.find(option);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const OptionSpec& spec) {
    // Help is looked for before anything is parsed, so -h or --help wins over any other mistake in
    // the arguments.
    if (std::any_of(arguments.begin(), arguments.end(), AsksForHelp))
        throw HelpRequested(OptionsHelp(spec));
    ParsedOptions parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const Option* option = spec.Find(argument);
        if (option != nullptr && option->value.empty()) {
            parsed.flags_.insert(argument);
        } else if (option != nullptr) {
            if (i + 1 >= arguments.size())
                throw UsageError("option " + argument + " needs a value");
            // The next argument is taken as the value whatever it looks like, and ++i keeps it
            // from being read again as an argument.
            parsed.values_[argument] = arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw UsageError("unknown option '" + argument + "'");
        } else {
            parsed.positionals_.push_back(argument);
        }
    }
    // The number of plain arguments must match exactly; too few and too many are both usage
    // errors.
    if (parsed.positionals_.size() != spec.positionals) {
        throw UsageError("expected " + std::to_string(spec.positionals) + " argument(s), got " +
                         std::to_string(parsed.positionals_.size()));
    }
    return parsed;
}

void AddKindOption(OptionSpec& spec) {
    spec.Add({"--kind", "partition|disk",
              "a partition, or a whole disk with a partition table (default for an\n"
              "image: a partition when its sector 0 is a FAT32 or NTFS boot sector)"});
}

std::optional<bool> KindIsPartition(const ParsedOptions& options) {
    const std::optional<std::string> kind = options.Value("--kind");
    if (!kind)
        return std::nullopt;
    if (*kind == "partition")
        return true;
    if (*kind == "disk")
        return false;
    // The comparison is case-sensitive, so "Disk" is rejected too.
    throw UsageError("--kind takes 'partition' or 'disk', not '" + *kind + "'");
}

} // namespace vorthal::cli
