#include "cli/command_line.h"

#include <algorithm>
#include <memory>

#include "cli/help_layout.h"

namespace vorthal::cli {
namespace {

bool AsksForHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

// The parser keeps what it does not know aside, so that the first unknown option is reported
// rather than whatever failed later.
void RefuseUnknownOptions(const CLI::App& app) {
    const std::vector<std::string> unknown = app.remaining();
    if (!unknown.empty())
        throw UsageError("unknown option '" + unknown.front() + "'");
}

} // namespace

void SetUpCommandLine(CLI::App& app, const std::string& usage) {
    app.formatter(std::make_shared<HelpLayout>(usage));
    app.set_help_flag("-h,--help", "show this text");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.allow_extras();
}

void AddValueOption(CLI::App& commandLine, const std::string& name, const std::string& placeholder,
                    std::optional<std::string>& value, const std::string& help) {
    commandLine.add_option(name, value, help)->type_name(placeholder);
}

Arguments ParseCommandLine(CLI::App& app, const Arguments& arguments, std::size_t plainArguments) {
    // Wherever it stands, also where an option's value would be: the parser would take it as
    // that value (-o --help) and the command would run.
    if (std::any_of(arguments.begin(), arguments.end(), AsksForHelp))
        throw HelpRequested(app.help());
    Arguments plain;
    app.add_option("arguments", plain);
    Arguments reversed(arguments.rbegin(), arguments.rend()); // the order the parser takes them in
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
        // An option that takes one value takes whatever follows it: only the last argument can
        // lack its value.
        RefuseUnknownOptions(app);
        throw UsageError("option " + arguments.back() + " needs a value");
    } catch (const CLI::ParseError& error) {
        RefuseUnknownOptions(app);
        throw UsageError(error.what());
    }
    RefuseUnknownOptions(app);
    if (plain.size() != plainArguments) {
        throw UsageError("expected " + std::to_string(plainArguments) + " argument(s), got " +
                         std::to_string(plain.size()));
    }
    return plain;
}

} // namespace vorthal::cli
