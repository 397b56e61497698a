// A FAT32 volume image on which a database file's directory entry survives and a copy of the
// same database lies in free clusters, made at test time with mkfs.vfat and mtools:
//
//   F0 | A 0-7 | F2 | B 8-15 | A 8-15 | F5 ... F11 | A 16-63 | ... | B 0-7, B 16-63
//
// A is FIXTURE.MDF (live, its cluster chain intact); B is a copy of it whose pages carry other
// log sequence numbers, written into free clusters without an entry. B's pages 8-15 lie nearer
// to A's first fragment than A's own: only A's entry tells which fragment follows it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::testing {

inline constexpr std::int32_t kCopiedDatabasePages = 64;
inline constexpr int kRecordCopiesImageMiB = 68;
inline constexpr int kRecordCopiesClusterKiB = 1;

inline fixtures::DatabaseSpec CopiedDatabaseSpec() {
    fixtures::DatabaseSpec spec;
    spec.pages = kCopiedDatabasePages;
    spec.objects = {{.objectId = 700, .iamPage = 6, .firstPage = 8, .pageCount = 24},
                    {.objectId = 701, .iamPage = 7, .firstPage = 40, .pageCount = 24}};
    return spec;
}

// The copy: every used page of the original, changed at another log sequence number.
inline std::vector<fixtures::Page> CopyPages(const std::vector<fixtures::Page>& original) {
    std::vector<fixtures::Page> copy = original;
    for (fixtures::Page& page : copy) {
        if (std::all_of(page.begin(), page.end(), [](std::uint8_t b) { return b == 0; }))
            continue;
        fixtures::SetLastChange(page, LogSequenceNumber{.fileSequence = 30, .block = 200, .slot = 1});
        fixtures::ProtectPage(page, fixtures::Protection::kChecksum);
    }
    return copy;
}

class RecordCopiesImage {
  public:
    RecordCopiesImage()
        : original_(fixtures::BuildDatabasePages(CopiedDatabaseSpec())), copy_(CopyPages(original_)) {}

    // Writes the image to `image` (work files beside it); what went wrong, or nothing.
    std::optional<std::string> Make(const std::filesystem::path& image) const {
        const std::filesystem::path folder = image.parent_path();
        if (auto failed =
                fixtures::MakeFat32Image(image, kRecordCopiesImageMiB, kRecordCopiesClusterKiB, "VORTHAL"))
            return failed;
        for (int i = 0; i < 12; ++i) {
            const std::string name = FillerName(i);
            fixtures::WriteBytes(folder / name,
                                 fixtures::PatternBytes(kFillerBytes, static_cast<std::uint32_t>(i)));
            if (auto failed = fixtures::CopyIntoFat32(image, folder / name, name))
                return failed;
        }
        const std::uint32_t copyHole = fixtures::Fat32FirstCluster(image, FillerName(3));
        if (copyHole == 0)
            return "no first cluster for " + FillerName(3);
        for (const int i : {1, 4})
            if (auto failed = fixtures::DeleteFromFat32(image, FillerName(i)))
                return failed;
        fixtures::WriteBytes(folder / "fixture.mdf", OriginalBytes());
        fixtures::SetFat32NextFreeCluster(image);
        if (auto failed = fixtures::CopyIntoFat32(image, folder / "fixture.mdf", "FIXTURE.MDF"))
            return failed;
        if (auto failed = fixtures::DeleteFromFat32(image, FillerName(3)))
            return failed;
        std::vector<std::uint8_t> bytes = fixtures::ReadBytes(image);
        WritePages(bytes, copyHole, 8, 8);
        // Far behind everything written: the volume's last megabyte.
        const std::uint32_t lastClusters = ClusterAt(bytes, bytes.size() - std::size_t{1024} * 1024);
        WritePages(bytes, lastClusters, 0, 8);
        WritePages(bytes, lastClusters + kClustersPerPage * 9, 16, kCopiedDatabasePages - 16);
        fixtures::WriteBytes(image, bytes);
        return std::nullopt;
    }

    std::vector<std::uint8_t> OriginalBytes() const {
        std::vector<std::uint8_t> bytes;
        for (const fixtures::Page& page : original_)
            bytes.insert(bytes.end(), page.begin(), page.end());
        return bytes;
    }

  private:
    static constexpr std::size_t kFillerBytes = 64 * 1024; // eight pages
    static constexpr std::uint32_t kClustersPerPage = kPageSize / (kRecordCopiesClusterKiB * 1024);

    static std::string FillerName(int i) { return "FILL" + std::to_string(i) + ".BIN"; }

    // The volume's first data sector: behind the reserved sectors and the FATs.
    static std::uint64_t DataStartByte(const std::vector<std::uint8_t>& bytes) {
        const std::uint64_t reserved = LoadLE16(bytes.data() + 0x0E);
        const std::uint64_t fatSectors = LoadLE32(bytes.data() + 0x24);
        return (reserved + bytes[0x10] * fatSectors) * kSectorSize;
    }
    static std::uint64_t ClusterByte(const std::vector<std::uint8_t>& bytes, std::uint32_t cluster) {
        return DataStartByte(bytes) + std::uint64_t{cluster - 2} * kRecordCopiesClusterKiB * 1024;
    }
    static std::uint32_t ClusterAt(const std::vector<std::uint8_t>& bytes, std::uint64_t byte) {
        return static_cast<std::uint32_t>((byte - DataStartByte(bytes)) / (kRecordCopiesClusterKiB * 1024) +
                                          2);
    }
    void WritePages(std::vector<std::uint8_t>& bytes, std::uint32_t cluster, std::int32_t first,
                    std::int32_t count) const {
        std::uint64_t at = ClusterByte(bytes, cluster);
        for (std::int32_t p = first; p < first + count; ++p, at += kPageSize) {
            const fixtures::Page& page = copy_[static_cast<std::size_t>(p)];
            std::copy(page.begin(), page.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    std::vector<fixtures::Page> original_;
    std::vector<fixtures::Page> copy_;
};

} // namespace vorthal::testing
