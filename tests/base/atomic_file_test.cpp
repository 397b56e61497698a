// A save either puts the whole new file in place or leaves the previous one exactly as it was:
// on a file system that fills up, when the object is dropped, when the process is killed, and
// never over a folder or a device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;
using fixtures::ReadBytes;
using fixtures::TempDir;

// Directory order is unspecified, so the names are sorted before comparing; hidden entries such as
// a temporary file are listed too.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The contents before a save; every test checks that a failed or uncommitted save leaves these
// bytes.
const std::vector<std::uint8_t> kPrevious = fixtures::PatternBytes(10000, 1);

TEST(AtomicFile, CommitPutsTheWholeFileInPlaceAndLeavesNothingElse) {
    TempDir dir;
    fixtures::WriteBytes(dir / "scan.info", kPrevious);
    // An unusual mode is set so the test can check that Commit carries it over to the new file.
    chmod((dir / "scan.info").c_str(), 0640);
    const std::vector<std::uint8_t> large = fixtures::PatternBytes(3 << 20, 2); // written past the buffer
    AtomicFile file;
    ASSERT_TRUE(file.Open(dir / "scan.info")) << file.Error();
    ASSERT_TRUE(file.Write(std::string_view("head")));
    ASSERT_TRUE(file.Write(large));
    // Until Commit, the name still holds the previous contents even after 3 MiB have been written.
    EXPECT_EQ(ReadBytes(dir / "scan.info"), kPrevious) << "nothing is in place before Commit";
    ASSERT_TRUE(file.Commit()) << file.Error();

    std::vector<std::uint8_t> expected{'h', 'e', 'a', 'd'};
    expected.insert(expected.end(), large.begin(), large.end());
    EXPECT_EQ(ReadBytes(dir / "scan.info"), expected);
    // Only the target remains: no temporary or backup file is left next to it.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"scan.info"});
    struct stat status {};
    stat((dir / "scan.info").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the replaced file's permissions stay";
}

// Neither object is committed: one replaces an existing file, the other would make a new name, and
// leaving the scope drops both.
TEST(AtomicFile, AnUncommittedFileLeavesThePreviousOneAndNoTrace) {
    TempDir dir;
    fixtures::WriteBytes(dir / "old.mdf", kPrevious);
    {
        AtomicFile replacing;
        ASSERT_TRUE(replacing.Open(dir / "old.mdf"));
        ASSERT_TRUE(replacing.Write(fixtures::PatternBytes(5000, 3)));
        AtomicFile fresh;
        ASSERT_TRUE(fresh.Open(dir / "new.mdf"));
        ASSERT_TRUE(fresh.Write(std::string_view("x")));
    }
    EXPECT_EQ(ReadBytes(dir / "old.mdf"), kPrevious);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.mdf"});
}

TEST(AtomicFile, AFullFileSystemFailsTheSaveAndGivesItsRoomBack) {
    TempDir dir;
    fs::create_directories(dir / "small");
    // 64 pieces of 64 KiB need 4 MiB, far more than 256 KiB, so the save must fail at some Write
    // or at Commit.
    fixtures::Mount mount("tmpfs", dir / "small", "tmpfs", "size=256k");
    if (!mount.Mounted())
        GTEST_SKIP() << "no small file system here: " << mount.reason();
    const fs::path target = dir / "small" / "content";
    fixtures::WriteBytes(target, kPrevious);

    AtomicFile file;
    ASSERT_TRUE(file.Open(target));
    bool written = true;
    for (int piece = 0; written && piece < 64; ++piece)
        written = file.Write(fixtures::PatternBytes(64 << 10, 4));
    // Commit runs only when every Write succeeded, so this passes whichever step reports the full
    // disk.
    EXPECT_FALSE(written && file.Commit());
    EXPECT_NE(file.Error().find("No space left on device"), std::string::npos) << file.Error();
    // The message also names the target path.
    EXPECT_NE(file.Error().find(target.string()), std::string::npos) << file.Error();
    EXPECT_EQ(ReadBytes(target), kPrevious);
    EXPECT_EQ(Names(dir / "small"), std::vector<std::string>{"content"});

    // The room the failed save took is free again: a save that fits succeeds.
    AtomicFile fits;
    // The previous 10000 bytes and the new 100 KiB fit in 256 KiB only if the failed temporary
    // file was removed.
    ASSERT_TRUE(fits.Open(target));
    ASSERT_TRUE(fits.Write(fixtures::PatternBytes(100 << 10, 5)));
    EXPECT_TRUE(fits.Commit()) << fits.Error();
}

TEST(AtomicFile, AProcessKilledInTheMiddleLeavesThePreviousFileUnderTheName) {
    TempDir dir;
    fixtures::WriteBytes(dir / "rebuilt.mdf", kPrevious);
    // The child writes 2 MiB without Commit and kills itself, so no destructor or cleanup runs; if
    // Open or Write fails it exits normally and the assertion below fails instead.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file;
        if (file.Open(dir / "rebuilt.mdf") && file.Write(fixtures::PatternBytes(2 << 20, 6)))
            raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not get as far as writing";
    EXPECT_EQ(ReadBytes(dir / "rebuilt.mdf"), kPrevious);
    const std::vector<std::string> names = Names(dir.path());
    // Left behind are the untouched target and the temporary file; since '.' sorts before 'r', the
    // temporary file comes first.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".rebuilt.mdf.", 0), 0u) << "the hidden temporary file: " << names[0];
}

// Writing through a symlink replaces the file it points to and keeps the link.
TEST(AtomicFile, ALinkStaysALinkAndFoldersAndDevicesAreNeverReplaced) {
    TempDir dir;
    fixtures::WriteBytes(dir / "real.info", kPrevious);
    fs::create_symlink(dir / "real.info", dir / "link.info");
    AtomicFile file;
    ASSERT_TRUE(file.Open(dir / "link.info"));
    ASSERT_TRUE(file.Write(std::string_view("new")));
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_TRUE(fs::is_symlink(dir / "link.info"));
    EXPECT_EQ(ReadBytes(dir / "real.info"), (std::vector<std::uint8_t>{'n', 'e', 'w'}));

    // A directory and a character device are refused at Open, before anything is written.
    for (const fs::path& notAFile : {dir.path(), fs::path("/dev/null")}) {
        AtomicFile refused;
        EXPECT_FALSE(refused.Open(notAFile)) << notAFile;
        EXPECT_NE(refused.Error().find("not a regular file"), std::string::npos) << refused.Error();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // The refused opens left no temporary files.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"link.info", "real.info"}));
}

} // namespace
} // namespace vorthal
