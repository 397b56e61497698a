#include "cli/help_layout.h"

namespace vorthal::cli {
namespace {

// Options whose name and value leave a blank before this column have their help on the same line.
constexpr std::size_t kHelpColumn = 28;

} // namespace

std::string Indented(std::string_view text, std::string_view first, std::string_view rest) {
    std::string out(first);
    for (const char c : text) {
        out += c;
        // Each line feed, the last one included, is followed by `rest`; the result always ends in
        // one line feed, so empty text gives `first` and "\n".
        if (c == '\n')
            out += rest;
    }
    return out + "\n";
}

HelpLayout::HelpLayout(std::string usage) : usage_(std::move(usage)) {
    // CLI11 starts an option's help at this column.
    column_width(kHelpColumn);
}

std::string HelpLayout::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    const CLI::Option* help = app->get_help_ptr();
    std::string text = Indented(usage_, "Usage: vorthal-cli ", "         ") + "\n" +
                       Indented(app->get_description(), "", "") + "\nOptions:\n";
    // The filter leaves out positional options, such as the "arguments" one ParseCommandLine adds,
    // and the help flag, so that help is printed after all others.
    for (const CLI::Option* option : app->get_options(
             [help](const CLI::Option* option) { return option->nonpositional() && option != help; }))
        text += make_option(option, false);
    return text + make_option(help, false);
}

std::string HelpLayout::make_option_name(const CLI::Option* option, bool) const {
    std::string names;
    for (const std::string& name : option->get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option->get_lnames())
        names += (names.empty() ? "--" : ", --") + name;
    return names;
}

} // namespace vorthal::cli
