// A command's command line: values, flags and plain arguments as declared, the help in the
// tool's layout, --help wherever it stands, and usage errors worded as the tool words them.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace vorthal::cli {
namespace {

struct Given {
    Arguments plain;
    std::optional<std::string> output;
    std::optional<std::string> kind;
    bool flag = false;
};

// A command with one plain argument, two options that take a value and a flag.
void Declare(CLI::App& commandLine, Given& given) {
    SetUpCommandLine(commandLine, "try SOURCE -o FILE\n[--the-kind-of-source partition|disk] [--flag]");
    AddValueOption(commandLine, "-o", "FILE", given.output, "the file to write");
    AddValueOption(commandLine, "--the-kind-of-source", "partition|disk", given.kind,
                   "a partition, or a whole disk\n(default: by its sector 0)");
    commandLine.add_flag("--flag", given.flag, "a flag");
}

Given Parse(const Arguments& arguments) {
    CLI::App commandLine("what it does;\nand more", "try");
    Given given;
    Declare(commandLine, given);
    given.plain = ParseCommandLine(commandLine, arguments, 1);
    return given;
}

TEST(CommandLine, GivesValuesFlagsAndPlainArguments) {
    const Given given = Parse({"-o", "first", "x", "--flag", "-o", "-dash", "--the-kind-of-source", "disk"});
    EXPECT_EQ(given.plain, Arguments{"x"});
    EXPECT_EQ(given.output, "-dash"); // the last one given; a value may start with a dash
    EXPECT_EQ(given.kind, "disk");
    EXPECT_TRUE(given.flag);
    EXPECT_FALSE(Parse({"x"}).output.has_value());
}

TEST(CommandLine, HelpShowsUsageWhatItDoesAndEveryOptionInOrder) {
    try {
        Parse({"x", "--help"});
        FAIL() << "no help";
    } catch (const HelpRequested& help) {
        EXPECT_EQ(std::string(help.what()), "Usage: vorthal-cli try SOURCE -o FILE\n"
                                            "         [--the-kind-of-source partition|disk] [--flag]\n"
                                            "\n"
                                            "what it does;\n"
                                            "and more\n"
                                            "\n"
                                            "Options:\n"
                                            "  -o FILE                   the file to write\n"
                                            "  --the-kind-of-source partition|disk\n"
                                            "                            a partition, or a whole disk\n"
                                            "                            (default: by its sector 0)\n"
                                            "  --flag                    a flag\n"
                                            "  -h, --help                show this text\n");
    }
}

// Also where an option's value would be: nothing may run, nothing be written under "--help".
TEST(CommandLine, HelpWhereverItStandsOnlyShowsTheHelp) {
    for (const Arguments& arguments :
         {Arguments{"-h"}, Arguments{"x", "-o", "--help"}, Arguments{"--bogus", "-h"}})
        EXPECT_THROW(Parse(arguments), HelpRequested) << arguments.back();
}

struct UsageCase {
    const char* name;
    Arguments arguments;
    std::string message;
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, AreWordedAsTheToolWordsThem) {
    try {
        Parse(GetParam().arguments);
        FAIL() << "no usage error";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// The first mistake on the line is the one reported, whatever the parser meets first.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageErrors,
    testing::Values(
        UsageCase{"UnknownOption", {"x", "--bogus"}, "unknown option '--bogus'"},
        UsageCase{"MissingValue", {"x", "-o"}, "option -o needs a value"},
        UsageCase{"UnknownOptionBeforeMissingValue", {"--bogus", "x", "-o"}, "unknown option '--bogus'"},
        UsageCase{"UnknownOptionBeforeMissingArgument", {"--bogus"}, "unknown option '--bogus'"},
        UsageCase{"ArgumentTooMany", {"x", "y", "-o", "f"}, "expected 1 argument(s), got 2"},
        UsageCase{"ArgumentMissing", {"-o", "f"}, "expected 1 argument(s), got 0"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
} // namespace vorthal::cli
