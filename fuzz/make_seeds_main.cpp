// vorthal-fuzz-seeds: writes the seed corpus of every fuzz target, generated from the fixture
// generators and, when given, from the real database files and the scenario images of the
// shared folder (pages and volume heads are read from them at run time, never kept in the tree).
// Usage: vorthal-fuzz-seeds OUTDIR [MDF_FOLDER] [SCENARIO_IMAGE...]
#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "catalogue/page_scramble.h"
#include "catalogue/text_cipher.h"
#include "scan/fragment_line.h"
#include "tests/fixtures/boot_sectors.h"
#include "tests/fixtures/catalogue_builder.h"
#include "tests/fixtures/database_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace vorthal;
using ByteVector = std::vector<std::uint8_t>;

// Writes each seed as a file seed-N in OUTDIR/<target>, creating the folder on first use. N comes
// from one counter over all targets, so each folder's numbers have gaps: the first volume gives
// seed-0 and seed-1 to source_selection and seed-2 to free_space.
class Corpus {
  public:
    explicit Corpus(fs::path folder) : folder_(std::move(folder)) {}
    void Add(const std::string& target, const ByteVector& seed) {
        const fs::path folder = folder_ / target;
        fs::create_directories(folder);
        std::ofstream out(folder / ("seed-" + std::to_string(count_++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }

  private:
    fs::path folder_;
    int count_ = 0;
};

// Reads at most `bytes` from the file's start. A shorter file gives a shorter vector, cut to
// gcount, and a file that cannot be opened gives an empty one.
ByteVector ReadHead(const fs::path& path, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    ByteVector head(bytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// Grows the image with zero bytes when it is too short: putting 4 bytes at offset 10 of an empty
// vector leaves 14 bytes.
void Put(ByteVector& image, std::size_t offset, const ByteVector& bytes) {
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Prepends the choice byte that some targets read before their input. source_selection takes bit 0
// as the yes/no answer; page_routines takes it modulo 6 as the sectors-per-cluster shift.
ByteVector WithFlag(std::uint8_t flag, const ByteVector& bytes) {
    ByteVector seed{flag};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

// A small FAT32 volume whose FAT marks some clusters in use, and a small NTFS volume whose
// $Bitmap record names one run.
std::vector<ByteVector> Volumes() {
    ByteVector fat(256 * 512, 0);
    Put(fat, 0, fixtures::Fat32BootSector(8, 32, 16, 256));
    // Entries 0, 3 and so on up to 39 (14 in all) get 0x0FFFFFFF, the FAT32 end-of-chain value,
    // from byte 32 * 512 = 16,384.
    for (std::size_t entry = 0; entry < 40; entry += 3) StoreLE32(fat.data() + 32 * 512 + entry * 4, 0x0FFFFFFF);
    ByteVector ntfs(128 * 512, 0);
    Put(ntfs, 0, fixtures::NtfsBootSector(8, 4, 128));
    // Byte 22,528. Under the NTFS run-list layout, the run bytes encode one run of length 1 at
    // cluster 8; the next line writes 0xA5 at 8 * 8 * 512 = 32,768.
    Put(ntfs, 4 * 8 * 512 + 6 * 1024, fixtures::FileRecordWithRuns({0x11, 0x01, 0x08, 0x00}));
    std::fill_n(ntfs.begin() + 8 * 8 * 512, 4, std::uint8_t{0xA5});
    // The first MBR entry, at byte 446, gets type 0x0C at +4, start sector 63 at +8 and 4,096
    // sectors at +12. Bytes 510 and 511 carry the 0x55 0xAA signature, and the image holds 70
    // sectors.
    ByteVector disk(70 * 512, 0);
    disk[446 + 4] = 0x0C;
    StoreLE32(disk.data() + 446 + 8, 63);
    StoreLE32(disk.data() + 446 + 12, 4096);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    Put(disk, 63 * 512, fixtures::Fat32BootSector(8, 32, 16, 4096));
    return {fat, ntfs, disk};
}

fixtures::DatabaseSpec SmallDatabase(fixtures::Protection protection) {
    fixtures::DatabaseSpec spec;
    spec.pages = 80;
    spec.protection = protection;
    spec.objects = {{.objectId = 1001, .iamPage = 34, .firstPage = 40, .pageCount = 24},
                    {.objectId = 1002, .iamPage = 35, .firstPage = 64, .pageCount = 16, .pageType = 2}};
    return spec;
}

// The database in three fragments out of order, with a foreign page run between them.
ByteVector ImageOf(const std::vector<fixtures::Page>& pages, std::size_t firstPages) {
    // A page takes 16 sectors. With 80 pages, third is 26: pages 0 to 25 go to sector 64, pages 52
    // to 79 to sector 800, and pages 26 to 51 to sector 1,600, ending at sector 2,016 of the
    // image's 2,400.
    ByteVector image(1200 * 1024, 0);
    const auto put = [&](std::size_t first, std::size_t count, std::size_t sector) {
        for (std::size_t p = first; p < first + count && p < pages.size(); ++p)
            Put(image, (sector + (p - first) * 16) * 512, ByteVector(pages[p].begin(), pages[p].end()));
    };
    const std::size_t third = firstPages / 3;
    put(0, third, 64);
    put(2 * third, firstPages - 2 * third, 800);
    put(third, third, 1600);
    return image;
}

void AddGenerated(Corpus& corpus) {
    for (const ByteVector& volume : Volumes()) {
        // Each volume goes to source_selection once with each answer byte, and unflagged to
        // free_space.
        corpus.Add("source_selection", WithFlag(1, volume));
        corpus.Add("source_selection", WithFlag(0, volume));
        corpus.Add("free_space", volume);
    }
    std::string scanInfo;
    for (const fixtures::Protection protection : {fixtures::Protection::kChecksum, fixtures::Protection::kTornBits}) {
        const std::vector<fixtures::Page> pages = fixtures::BuildDatabasePages(SmallDatabase(protection));
        for (const std::size_t p : {0, 1, 2, 32, 34, 35, 40, 41, 70})
            corpus.Add("page_routines", WithFlag(static_cast<std::uint8_t>(p % 6), ByteVector(pages[p].begin(), pages[p].end())));
        corpus.Add("analysis", WithFlag(1, ImageOf(pages, pages.size())));
        fixtures::CatalogueSpec catalogue;
        catalogue.protection = protection;
        catalogue.objectPages = 2;
        catalogue.tables = {
            {.name = "Orders", .objectId = 581577110, .rows = 40, .dataPages = 3, .indexPages = 2},
            {.schema = "sales", .name = "Items", .objectId = 613577224, .rows = 7, .dataPages = 1}};
        corpus.Add("inspection", fixtures::JoinPages(fixtures::BuildCataloguePages(catalogue)));
    }
    // Each line goes in clear as its own seed. Enciphered and ended by CR LF, it also joins the
    // text that becomes the whole-file seed.
    for (const std::string& line : {"1|64|704|320|0|40|C:\\Data\\fixture.mdf(0.62 MB)|Y|", "2|800|1440|320|40|80| |N|",
                                    "3|1600|1616|8|26|27| |Y|"}) {
        scanInfo += EncipherText(line, kScanInfoKey) + "\r\n";
        corpus.Add("scan_info", ByteVector(line.begin(), line.end()));
    }
    corpus.Add("scan_info", ByteVector(scanInfo.begin(), scanInfo.end()));
}

// One fragment of two pages at sector 100: its line, then its content file.
void AddContentFile(Corpus& corpus) {
    // After the line's six bytes come 15 sectors of 0x5A, then pages 40 and 41 scrambled with
    // `key`, then a trailer: the key rotated right by 3 as a 32-bit little-endian value, then 8 as
    // 16 bits.
    ByteVector seed{0, 100, 0, 0, 0, 2};
    ByteVector content(15 * 512, 0x5A);
    const std::uint32_t key = 123456789;
    for (std::int32_t page = 0; page < 2; ++page) {
        fixtures::Page clear = fixtures::MakeDataPage({.pageNumber = page + 40});
        ScramblePage(PageSpan(clear.data(), clear.size()), key);
        content.insert(content.end(), clear.begin(), clear.end());
    }
    std::uint8_t trailer[6];
    StoreLE32(trailer, std::rotr(key, 3));
    StoreLE16(trailer + 4, 8);
    content.insert(content.end(), trailer, trailer + 6);
    seed.insert(seed.end(), content.begin(), content.end());
    corpus.Add("content_file", seed);
}

// Pages of the real files (the file header, the first PFS and IAM pages, page 32 and data pages)
// and the first pages of the smallest one laid out as fragments.
void AddRealFiles(Corpus& corpus, const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".mdf") files.push_back(entry.path());
    // Sorting the paths keeps seed numbers stable whatever order the directory gives.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        corpus.Add("inspection", ReadHead(file, 4 << 20));
        const ByteVector head = ReadHead(file, 200 * 8192);
        for (const std::size_t p : {0, 1, 2, 3, 9, 32, 80, 120, 199}) {
            if ((p + 1) * 8192 > head.size()) continue;
            corpus.Add("page_routines",
                       WithFlag(static_cast<std::uint8_t>(p % 6), ByteVector(head.begin() + p * 8192, head.begin() + (p + 1) * 8192)));
        }
    }
    if (files.empty()) return;
    // Uses the first file in path order, at most 96 whole pages: 100,000 bytes give 12 pages.
    const ByteVector head = ReadHead(files.front(), 96 * 8192);
    std::vector<fixtures::Page> pages(head.size() / 8192);
    for (std::size_t p = 0; p < pages.size(); ++p) std::copy_n(head.begin() + p * 8192, 8192, pages[p].begin());
    corpus.Add("analysis", WithFlag(0, ImageOf(pages, pages.size())));
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 without OUTDIR. Images start at the third argument, so an image list needs some
    // second argument before it, used only when it names a directory.
    if (argc < 2) {
        std::cerr << "usage: vorthal-fuzz-seeds OUTDIR [MDF_FOLDER] [SCENARIO_IMAGE...]\n";
        return 2;
    }
    Corpus corpus(argv[1]);
    AddGenerated(corpus);
    AddContentFile(corpus);
    if (argc > 2 && fs::is_directory(argv[2])) AddRealFiles(corpus, argv[2]);
    for (int i = 3; i < argc; ++i) {
        const ByteVector head = ReadHead(argv[i], 1 << 20);
        // source_selection gets only the first 64 KiB of each image, while free_space gets the
        // whole first MiB.
        corpus.Add("source_selection", WithFlag(1, ByteVector(head.begin(), head.begin() + std::min<std::size_t>(head.size(), 64 << 10))));
        corpus.Add("free_space", head);
    }
    return 0;
}
