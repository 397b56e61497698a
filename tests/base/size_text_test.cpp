// Size texts: two decimals, MB below 1000 MB, GB from there, and a decimal point under every
// locale, since the memo of a file start goes into scan info files.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/size_text.h"
#include "disk/data_source_menu.h"
#include "scan/record_fragment.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal {
namespace {

struct SizeCase {
    double megabytes;
    const char* text;
};

TEST(MegabytesText, TwoDecimalsInMegabytesBelowAThousandAndInGigabytesFromThere) {
    const SizeCase cases[] = {
        {0.0, "0.00 MB"},    {0.004, "0.00 MB"},  {0.005, "0.01 MB"},          {999.994, "999.99 MB"},
        {1000.0, "0.98 GB"}, {1996.8, "1.95 GB"}, {16777216.0, "16384.00 GB"},
    };
    for (const SizeCase& sizeCase : cases)
        EXPECT_EQ(MegabytesText(sizeCase.megabytes), sizeCase.text) << sizeCase.megabytes;
}

// A locale whose decimal point is a comma, made at test time (the machine may have none
// installed), in force for LC_NUMERIC while the object lives.
class DecimalCommaLocale {
  public:
    DecimalCommaLocale() {
        std::ofstream(folder_ / "comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                                                "grouping -1\nEND LC_NUMERIC\n";
        // localedef warns of the categories left out and says so in its exit code.
        fixtures::RunCommand("localedef -c -i " + fixtures::Quoted((folder_ / "comma.src").string()) + " " +
                             fixtures::Quoted((folder_ / "comma").string()));
        setenv("LOCPATH", folder_.path().c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    // The locale is in force and printf writes a comma under it.
    bool Active() const {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 1.5);
        return active_ && std::string(text) == "1,50";
    }

  private:
    fixtures::TempDir folder_;
    bool active_ = false;
};

TEST(MegabytesText, ThePointStaysUnderADecimalCommaLocale) {
    const DecimalCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP()
            << "no decimal-comma locale could be made (localedef from libc-bin and the locales package)";
    EXPECT_EQ(FileSizeText(255590), "1.95 GB");
    EXPECT_EQ(FileSizeText(100), "0.78 MB");
    DriveParameters drive;
    drive.totalSectors = 2048000;
    EXPECT_EQ(DriveCaption(0, drive), "本地磁盘 0 (0.98 GB) ");
}

} // namespace
} // namespace vorthal
