// The layout of vorthal-cli's help: a command's usage lines, what it does, then its options in
// the order the command declares them, each with its value and its help in one column.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace vorthal::cli {

// `text` with `first` in front of its first line and `rest` in front of each later one.
std::string Indented(std::string_view text, std::string_view first, std::string_view rest);

class HelpLayout final : public CLI::Formatter {
  public:
    // `usage`: what follows "vorthal-cli " in a call, '\n' before each later line.
    explicit HelpLayout(std::string usage);

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    // "-h, --help": every name of the option.
    std::string make_option_name(const CLI::Option* option, bool positional) const override;

  private:
    std::string usage_;
};

} // namespace vorthal::cli
