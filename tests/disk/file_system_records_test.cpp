// The file-system record readers on real volumes made at test time (mkntfs and ntfs-3g,
// mkfs.vfat and mtools): a database file written fragmented and deleted, and on NTFS the same
// volume quick-formatted. Names, sizes and extents are checked against The Sleuth Kit's fls
// and istat, and the content read through the extents against its icat and the file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "disk/file_system_record_search.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal {
namespace {

using fixtures::Quoted;
using fixtures::RunCommand;

// An image file as the source of a search.
class ImageSource {
  public:
    // The image is opened anew for every read, so the file may change between Records calls, as
    // after the quick format.
    explicit ImageSource(std::filesystem::path image) : image_(std::move(image)) {}
    SectorRangeReader Reader() const {
        // The lambda captures this, so the ImageSource must outlive every reader handed out,
        // including the one inside a search.
        return [this](SectorNumber start, std::int64_t count, std::uint8_t* destination) {
            std::ifstream in(image_, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(start) * 512);
            in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(count) * 512);
            // A read counts only when the start is not negative and every requested byte came
            // back; a read running past the image's end fails.
            return start >= 0 && in.gcount() == static_cast<std::streamsize>(count) * 512;
        };
    }
    // The live structures, then every sector shown as a scan would show them.
    std::vector<FileSystemRecord> Records() const {
        // The volume is taken at sector 0; if it is not recognised the empty list makes Named
        // return null and the test's ASSERT stop.
        FileSystemRecordSearch search(Reader());
        if (!search.AddVolume(0))
            return {};
        // The live structures are read before any sector is inspected.
        search.ReadLiveStructures();
        // The whole image is fed in 512 KiB chunks only when the search asks for sectors, each
        // chunk tagged with its first sector number.
        if (search.SearchesSectors()) {
            const std::vector<std::uint8_t> bytes = fixtures::ReadBytes(image_);
            constexpr std::size_t kChunk = 512 * 1024;
            for (std::size_t at = 0; at < bytes.size(); at += kChunk)
                search.Inspect(static_cast<SectorNumber>(at / kSectorSize),
                               vorthal::Bytes(bytes.data() + at, std::min(kChunk, bytes.size() - at)));
        }
        return search.Records();
    }
    std::vector<std::uint8_t> Content(const FileSystemRecord& record) const {
        // Room for every covered sector first, then trimmed to the recorded size, since the last
        // cluster is only partly used; a failed read gives an empty vector that equals no expected
        // content.
        std::vector<std::uint8_t> content(static_cast<std::size_t>(record.CoveredSectors()) * kSectorSize);
        if (!ReadFileSectors(record.extents, 0, record.CoveredSectors(), content.data(), Reader()))
            return {};
        content.resize(static_cast<std::size_t>(record.sizeBytes));
        return content;
    }

  private:
    std::filesystem::path image_;
};

// The pointer points into records, which must stay alive and unchanged while it is used.
const FileSystemRecord* Named(const std::vector<FileSystemRecord>& records, const std::string& name) {
    for (const FileSystemRecord& record : records) {
        if (record.name == name)
            return &record;
    }
    return nullptr;
}

// The numbers istat lists after the $DATA line (NTFS clusters) or "Sectors:" (FAT).
std::vector<std::int64_t> IstatAddresses(const std::string& output, const std::string& after) {
    std::vector<std::int64_t> addresses;
    const std::size_t from = output.find(after);
    // When `after` is not found the list is empty, which fails any comparison with a record that
    // has extents.
    if (from == std::string::npos)
        return addresses;
    std::istringstream lines(output.substr(output.find('\n', from) + 1));
    std::string line;
    while (std::getline(lines, line) && std::regex_match(line, std::regex(R"([\d ]+)"))) {
        std::istringstream numbers(line);
        for (std::int64_t value = 0; numbers >> value;)
            addresses.push_back(value);
    }
    return addresses;
}

// Every sector of the record's extents, divided into units of `unitSectors` (clusters).
std::vector<std::int64_t> RecordAddresses(const FileSystemRecord& record, std::int64_t unitSectors) {
    std::vector<std::int64_t> units;
    for (const FileExtent& extent : record.extents) {
        for (std::int64_t s = 0; s < extent.sectors; s += unitSectors)
            units.push_back((extent.startSector + s) / unitSectors);
    }
    return units;
}

// Returns the number after `before` and a space, so "MFT record 64" gives 64; -1 when absent,
// which no fls entry number matches.
std::int64_t NumberIn(const std::string& location, const std::string& before) {
    std::smatch match;
    std::regex_search(location, match, std::regex(before + R"( (\d+))"));
    return match.empty() ? -1 : std::stoll(match[1]);
}

std::vector<std::uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

bool SleuthKitAvailable() {
    return fixtures::ToolAvailable("fls") && fixtures::ToolAvailable("istat") &&
           fixtures::ToolAvailable("icat");
}

// One object, 700, whose pages run from 40 to the end; 48 pages gives it 8.
std::vector<std::uint8_t> GeneratedDatabase(std::int32_t pages) {
    fixtures::DatabaseSpec spec;
    spec.pages = pages;
    spec.objects = {{.objectId = 700, .iamPage = 34, .firstPage = 40, .pageCount = pages - 40}};
    return fixtures::BuildDatabaseFile(spec);
}

TEST(RealNtfsRecords, DeletedFragmentedDatabaseAgreesWithTheSleuthKitAndSurvivesAQuickFormat) {
    if (!SleuthKitAvailable() || !fixtures::ToolAvailable("mkntfs"))
        GTEST_SKIP() << "The Sleuth Kit (fls, istat, icat) and mkntfs are needed";
    fixtures::TempDir dir;
    const auto image = dir / "ntfs.img";
    const std::vector<std::uint8_t> database = GeneratedDatabase(48);
    const std::optional<std::string> made =
        fixtures::MakeNtfsWithDeletedFragmentedFile(image, dir.path(), database, "Sales.mdf");
    // rfind from position 0 is a prefix test: "skip: " means the environment cannot build the
    // volume, any other text is a failure ASSERT_EQ prints.
    if (made && made->rfind("skip: ", 0) == 0)
        GTEST_SKIP() << *made;
    ASSERT_EQ(made, std::nullopt);

    const ImageSource source(image);
    const std::vector<FileSystemRecord> records = source.Records();
    const FileSystemRecord* record = Named(records, "Sales.mdf");
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->inUse);
    EXPECT_EQ(record->sizeBytes, static_cast<std::int64_t>(database.size()));
    EXPECT_GT(record->extents.size(), 2u) << "the database was meant to be written in fragments";
    // The MFT entry number comes from the record's own location text and is then looked up with
    // the Sleuth Kit tools.
    const std::int64_t entry = NumberIn(record->location, "MFT record");
    const std::string listing = RunCommand("fls -rd " + Quoted(image.string())).output;
    // "-128-" is the $DATA attribute type in an fls address, and the leading "* " marks the entry
    // deleted.
    EXPECT_NE(listing.find("* " + std::to_string(entry) + "-128-"), std::string::npos) << listing;
    EXPECT_NE(listing.find(":\tSales.mdf"), std::string::npos) << listing;
    const std::string istat =
        RunCommand("istat " + Quoted(image.string()) + " " + std::to_string(entry)).output;
    EXPECT_NE(istat.find("size: " + std::to_string(database.size())), std::string::npos) << istat;
    // Unit 8 turns sectors into the cluster numbers istat lists for NTFS.
    EXPECT_EQ(RecordAddresses(*record, 8), IstatAddresses(istat, "Type: $DATA (128-"));
    const std::string icat =
        RunCommand("icat " + Quoted(image.string()) + " " + std::to_string(entry)).output;
    EXPECT_EQ(source.Content(*record), BytesOf(icat));
    EXPECT_EQ(source.Content(*record), database);

    // A quick format writes a new table at the start of the old one; the record lies behind it.
    ASSERT_EQ(fixtures::QuickFormatNtfs(image, 4), std::nullopt);
    EXPECT_EQ(RunCommand("fls -rd " + Quoted(image.string())).output.find("Sales.mdf"), std::string::npos);
    // A fresh source over the formatted image, so nothing read before the format is reused.
    const ImageSource formatted(image);
    const std::vector<FileSystemRecord> after = formatted.Records();
    const FileSystemRecord* survivor = Named(after, "Sales.mdf");
    ASSERT_NE(survivor, nullptr);
    EXPECT_NE(survivor->location.find("outside the live MFT"), std::string::npos) << survivor->location;
    // The surviving record must point at the very clusters the deleted record had.
    EXPECT_EQ(RecordAddresses(*survivor, 8), RecordAddresses(*record, 8));
    EXPECT_EQ(formatted.Content(*survivor), database);
}

TEST(RealFat32Records, DeletedFragmentedDatabaseAgreesWithTheSleuthKit) {
    if (!SleuthKitAvailable() || !fixtures::ToolAvailable("mkfs.vfat") || !fixtures::ToolAvailable("mcopy"))
        GTEST_SKIP() << "The Sleuth Kit (fls, istat, icat), mkfs.vfat and mtools are needed";
    fixtures::TempDir dir;
    const auto image = dir / "fat32.img";
    ASSERT_EQ(fixtures::MakeFat32Image(image, 258, 4, "VORTHAL"), std::nullopt);
    // Ten files of just under 64 KiB, each a different pattern, fill the volume; deleting three of
    // them leaves holes among live files.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "FILL" + std::to_string(i) + ".BIN";
        fixtures::WriteBytes(dir / name,
                             fixtures::PatternBytes(64 * 1024 - 1000, static_cast<std::uint32_t>(i)));
        ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / name, name), std::nullopt);
    }
    for (const int i : {2, 5, 7})
        ASSERT_EQ(fixtures::DeleteFromFat32(image, "FILL" + std::to_string(i) + ".BIN"), std::nullopt);
    const std::vector<std::uint8_t> database = GeneratedDatabase(48);
    const std::vector<std::uint8_t> kept = GeneratedDatabase(40);
    fixtures::WriteBytes(dir / "db", database);
    fixtures::WriteBytes(dir / "kept", kept);
    fixtures::SetFat32NextFreeCluster(image);
    ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / "db", "Customer Database.mdf"), std::nullopt);
    ASSERT_EQ(fixtures::CopyIntoFat32(image, dir / "kept", "kept.mdf"), std::nullopt);
    ASSERT_EQ(fixtures::DeleteFromFat32(image, "Customer Database.mdf"), std::nullopt);

    const ImageSource source(image);
    const std::vector<FileSystemRecord> records = source.Records();
    const std::string listing = RunCommand("fls -r " + Quoted(image.string())).output;
    for (const auto& [name, bytes, deleted] :
         {std::tuple{"Customer Database.mdf", database, true}, std::tuple{"kept.mdf", kept, false}}) {
        const FileSystemRecord* record = Named(records, name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->inUse, !deleted) << name;
        EXPECT_EQ(record->extentSource, deleted ? ExtentSource::kAssumed : ExtentSource::kRecorded);
        std::smatch match;
        // fls -r prints "* N:\tname" for a deleted entry and "r/r N:\tname" for a live file; the
        // captured N is the address istat and icat take.
        ASSERT_TRUE(std::regex_search(
            listing, match, std::regex(std::string(deleted ? R"(\* )" : R"(r/r )") + R"((\d+):\t)" + name)))
            << listing;
        const std::string entry = match[1];
        const std::string istat = RunCommand("istat " + Quoted(image.string()) + " " + entry).output;
        EXPECT_NE(istat.find("Size: " + std::to_string(bytes.size())), std::string::npos) << istat;
        // Unit 1 because istat lists FAT sectors, not clusters.
        EXPECT_EQ(RecordAddresses(*record, 1), IstatAddresses(istat, "Sectors:")) << name;
        const std::string icat = RunCommand("icat " + Quoted(image.string()) + " " + entry).output;
        EXPECT_EQ(source.Content(*record), BytesOf(icat)) << name;
        EXPECT_EQ(source.Content(*record), bytes) << name;
    }
    // Safe to dereference only because the ASSERT_NE in the loop has already stopped the test if
    // the record was missing.
    EXPECT_GT(Named(records, "Customer Database.mdf")->extents.size(), 2u) << "written into the holes";
}

} // namespace
} // namespace vorthal
