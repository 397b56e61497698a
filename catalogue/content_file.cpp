/*
 * Writes and reads the fragment content file whose layout content_file.h describes.
 * SaveContentFile checks every line's numbers first. SaveFragments then walks the lines in order,
 * writing each prefix through SavePrefix and its pages through SavePages. Both read through
 * ReadWhatReads, which retries a failed request unit by unit and adds what stays unreadable to one
 * Unreadable that decides the final message. ContentFile::Open accepts a file only when its size
 * equals what ContentFileBytes computes for the list, and ReadContentSectors turns a fragment
 * start sector into a byte position through offsets that FragmentOffset rebuilds under a mutex
 * whenever the line count changes.
 */
#include "catalogue/content_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "base/atomic_file.h"
#include "base/bytes.h"
#include "catalogue/page_scramble.h"
#include "disk/file_sector_device.h"
#include "scan/gauge_percent.h"
#include "scan/record_fragment.h"

namespace vorthal {
namespace {

// Pages read from the source in one request while saving.
constexpr std::int64_t kSavePagesPerRead = 128;

// What the save could not read from the source; it stores zeros in its place.
struct Unreadable {
    std::int64_t pages = 0;         // pages stored as zero pages
    std::int64_t prefixSectors = 0; // sectors in front of fragments stored as zero bytes
    // -1 means nothing has failed yet; only the first failure met in save order is kept, which
    // follows list order rather than sector order.
    SectorNumber first = -1;        // the first sector that could not be read

    // Sectors before the first sector of the source are zeroed by SavePrefix without being
    // counted, so they alone never turn the result into the error message.
    bool Any() const { return pages + prefixSectors > 0; }
};

// Reads `units` runs of `unitSectors` sectors from `start` into `destination`. When the one
// request fails they are read one by one, so that a bad sector costs its own unit and no more;
// a unit that cannot be read is left zero. The number of such units.
std::int64_t ReadWhatReads(const SourceSectorReader& readSource, SectorNumber start, std::int64_t units,
                           std::int64_t unitSectors, std::uint8_t* destination,
                           SectorNumber& firstUnreadable) {
    const std::size_t unitBytes = static_cast<std::size_t>(unitSectors) * kSectorSize;
    if (readSource(static_cast<std::int32_t>(units * unitSectors), destination, start))
        return 0;
    // The failed whole request may have left partial data; every unit is read again, so units that
    // read overwrite it and only the failing ones are zeroed below.
    std::int64_t unreadable = 0;
    for (std::int64_t unit = 0; unit < units; ++unit) {
        std::uint8_t* at = destination + static_cast<std::size_t>(unit) * unitBytes;
        const SectorNumber sector = start + unit * unitSectors;
        if (readSource(static_cast<std::int32_t>(unitSectors), at, sector))
            continue;
        std::fill_n(at, unitBytes, std::uint8_t{0});
        // firstUnreadable is shared across the whole save, so only the first failing unit of all
        // calls sets it.
        if (firstUnreadable < 0)
            firstUnreadable = sector;
        ++unreadable;
    }
    return unreadable;
}

// The 15 sectors in front of start; sectors before the start of the source are zero.
bool SavePrefix(AtomicFile& file, SectorNumber start, const SourceSectorReader& readSource,
                Unreadable& unreadable) {
    std::uint8_t prefix[kFragmentPrefixBytes] = {};
    // Example: start 5 gives first 0 and skipped 10, so sectors 0 to 4 land at prefix + 10 x 512
    // and the first 10 sectors stay zero; start 100 gives first 85 and skipped 0.
    const SectorNumber first = std::max<SectorNumber>(0, start - kFragmentPrefixSectors);
    const auto skipped = static_cast<std::size_t>(first - (start - kFragmentPrefixSectors));
    // With start 0 nothing is read and the prefix is all zeros; units of one sector mean a bad
    // sector zeroes only its own 512 bytes.
    if (start > first)
        unreadable.prefixSectors += ReadWhatReads(readSource, first, start - first, 1,
                                                  prefix + skipped * kSectorSize, unreadable.first);
    return file.Write(prefix);
}

bool SavePages(AtomicFile& file, SectorNumber start, std::int64_t pages, const ContentSave& save,
               std::vector<std::uint8_t>& buffer, Unreadable& unreadable) {
    // The one buffer is reused for each chunk; 300 pages are read as 128, 128 and 44.
    for (std::int64_t done = 0; done < pages;) {
        const std::int64_t chunk = std::min(kSavePagesPerRead, pages - done);
        unreadable.pages += ReadWhatReads(save.readSource, start + done * kSectorsPerPage, chunk,
                                          kSectorsPerPage, buffer.data(), unreadable.first);
        // An unreadable page is a zero page here and reads back as one.
        for (std::int64_t page = 0; page < chunk; ++page)
            ScramblePage(PageSpan(buffer.data() + static_cast<std::size_t>(page) * kPageSize, kPageSize), save.key);
        // Only `chunk` pages are written, so a short last chunk writes none of the buffer's
        // leftover bytes.
        if (!file.Write(std::span(buffer.data(), static_cast<std::size_t>(chunk) * kPageSize)))
            return false;
        done += chunk;
    }
    return true;
}

bool SaveFragments(AtomicFile& file, const FragmentList& fragments, const ContentSave& save,
                   Observer& observer, Unreadable& unreadable) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kSavePagesPerRead) * kPageSize);
    const std::size_t count = fragments.Count();
    int shownPercent = -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (count > 1) {
            const int percent = RoundedPercent(static_cast<std::int64_t>(i), static_cast<std::int64_t>(count - 1));
            if (percent != shownPercent) observer.SetGauge(percent);
            shownPercent = percent;
        }
        // SaveContentFile has already required both fields to read as 64-bit numbers through
        // ReadInt64Field before the file was opened.
        const SectorNumber start = *ParseInt64Text(fragments.Field(i, kFieldStartSector));
        const std::int64_t pages = PagesOfSizeKb(*ParseInt64Text(fragments.Field(i, kFieldSizeKb)));
        // The prefix must precede the pages, because FragmentOffset places each fragment's first
        // page right after its prefix bytes.
        if (!SavePrefix(file, start, save.readSource, unreadable) ||
            !SavePages(file, start, pages, save, buffer, unreadable))
            return false;
    }
    std::uint8_t trailer[kContentTrailerBytes];
    // Bytes 0 to 3 hold the stored key and bytes 4 and 5 the sectors per cluster; Open reads them
    // back from the last 6 bytes of the file.
    StoreLE32(trailer, StoredContentKey(save.key));
    StoreLE16(trailer + 4, static_cast<std::uint16_t>(save.sectorsPerCluster));
    return file.Write(trailer);
}

// "read disk error", and on a second line what could not be read and how it was stored.
std::string UnreadableText(const Unreadable& unreadable) {
    return std::string(kReadDiskErrorMessage) + "\n" + std::to_string(unreadable.pages) + " page(s) and " +
           std::to_string(unreadable.prefixSectors) +
           " sector(s) in front of fragments could not be read and are stored as zeros, the first at "
           "sector " +
           std::to_string(unreadable.first);
}

} // namespace

// The rotations undo each other: key 8 is stored as 1 and stored 1 becomes 8 again, since bits
// rotated off one end return at the other.
std::uint32_t StoredContentKey(std::uint32_t key) { return std::rotr(key, 3); }
std::uint32_t ContentKeyFromStored(std::uint32_t stored) { return std::rotl(stored, 3); }

std::uint32_t DrawContentKey() {
    std::random_device source;
    // A new random_device serves each call, and the distribution includes both 0 and
    // kLargestContentKey.
    return std::uniform_int_distribution<std::uint32_t>(0, kLargestContentKey)(source);
}

std::int64_t ContentBytesOfFragment(std::int64_t pages) {
    // With 512-byte sectors and 16-sector pages a fragment takes 7680 prefix bytes plus 8192 per
    // page, so 2 pages take 24064 bytes.
    return static_cast<std::int64_t>(kFragmentPrefixBytes) + pages * static_cast<std::int64_t>(kPageSize);
}

std::optional<std::int64_t> ContentFileBytes(const FragmentList& fragments) {
    // Starting from the trailer size, an empty list gives 6 bytes; lines of 1 and 2 pages give 6 +
    // 15872 + 24064 = 39942.
    std::int64_t total = kContentTrailerBytes;
    for (std::size_t i = 0; i < fragments.Count(); ++i) {
        const std::optional<std::int64_t> sizeKb = ParseInt64Text(fragments.Field(i, kFieldSizeKb));
        if (!sizeKb || *sizeKb < 0) return std::nullopt;
        total += ContentBytesOfFragment(PagesOfSizeKb(*sizeKb));
    }
    return total;
}

bool SaveContentFile(const FragmentList& fragments, const std::filesystem::path& path, const ContentSave& save,
                     Observer& observer) {
    // Every line needs its start sector and size before anything is written.
    for (std::size_t i = 0; i < fragments.Count(); ++i) {
        // Checking every line before opening means a bad line ends the save with nothing written;
        // the message numbers lines from 1.
        FragmentLineError error;
        if (!ReadInt64Field(fragments.Line(i), kFieldStartSector, &error) ||
            !ReadInt64Field(fragments.Line(i), kFieldSizeKb, &error)) {
            observer.ShowMessage(kDefaultMessageTitle, "line " + std::to_string(i + 1) + ": " + error.Describe(),
                                 MessageIcon::Error);
            return false;
        }
    }
    // Whatever ends the save early leaves the previous file under the name as it was.
    AtomicFile file;
    Unreadable unreadable;
    // Short-circuit order lets Commit run only after every fragment and the trailer were written;
    // any failure reports file.Error().
    if (!file.Open(path) || !SaveFragments(file, fragments, save, observer, unreadable) || !file.Commit()) {
        observer.ShowMessage(kDefaultMessageTitle,
                             std::string(kCannotCreateFileMessage) + "\n" + file.Error());
        return false;
    }
    // Unreadable data still counts as a completed save and returns true; only the message differs.
    observer.ShowMessage(kDefaultMessageTitle,
                         unreadable.Any() ? UnreadableText(unreadable) : kSuccessMessage);
    return true;
}

ContentFile::ContentFile() = default;
ContentFile::~ContentFile() = default;

std::optional<std::string> ContentFile::Open(const std::filesystem::path& path, const FragmentList& fragments) {
    std::string why;
    std::unique_ptr<SectorDevice> stream = FileSectorDevice::Open(path.string(), &why);
    if (stream == nullptr) return "cannot open " + path.string() + (why.empty() ? "" : ": " + why);
    const std::int64_t size = stream->SizeBytes();
    std::uint8_t trailer[kContentTrailerBytes];
    // A file shorter than the trailer, or a trailer read that returns fewer than 6 bytes, is
    // refused.
    if (size < kContentTrailerBytes ||
        stream->ReadAt(size - kContentTrailerBytes, MutableBytes(trailer, sizeof trailer)) != kContentTrailerBytes)
        return "the 6-byte trailer of " + path.string() + " cannot be read";
    const std::optional<std::int64_t> expected = ContentFileBytes(fragments);
    if (!expected) return "the fragment list holds a line without a valid size";
    // The size is the only check that ties the file to this list.
    if (size != *expected)
        return path.string() + " holds " + std::to_string(size) + " bytes, the fragments of the scan info take " +
               std::to_string(*expected) + ": it does not belong to this scan info file";
    // Members change only after every check has passed, so a refused file leaves the previous
    // stream, path and key in use.
    stream_ = std::move(stream);
    path_ = path;
    key_ = ContentKeyFromStored(LoadLE32(trailer));
    savedSectorsPerCluster_ = LoadLE16Signed(trailer + 4);
    // Offsets found for the previous file or list no longer apply.
    ForgetOffsets();
    return std::nullopt;
}

void ContentFile::ForgetOffsets() {
    // The same mutex as FragmentOffset keeps the reset from interleaving with a rebuild; an
    // indexedLines_ of 0 forces a rebuild on the next lookup for any nonempty list.
    const std::lock_guard lock(offsetsMutex_);
    offsets_.clear();
    indexedLines_ = 0;
}

std::optional<std::int64_t> ContentFile::FragmentOffset(const FragmentList& fragments, SectorNumber fragmentStart) {
    const std::lock_guard lock(offsetsMutex_);
    // A scan appends lines and may replace the last one; the offsets are found again then.
    if (indexedLines_ != fragments.Count()) {
        offsets_.clear();
        std::int64_t offset = 0;
        for (indexedLines_ = 0; indexedLines_ < fragments.Count(); ++indexedLines_) {
            const FragmentNumbers* numbers = fragments.Numbers(indexedLines_);
            if (numbers == nullptr) break;
            // try_emplace keeps the first line with a start sector, so a later duplicate never
            // replaces it; the value points past the prefix, e.g. 7680 for the first line and 7680
            // + 24064 = 31744 for the line after a 2-page fragment.
            offsets_.try_emplace(numbers->startSector, offset + static_cast<std::int64_t>(kFragmentPrefixBytes));
            offset += ContentBytesOfFragment(numbers->Pages());
        }
        indexedLines_ = fragments.Count();
    }
    const auto found = offsets_.find(fragmentStart);
    if (found == offsets_.end()) return std::nullopt;
    return found->second;
}

bool ContentFile::ReadContentSectors(const FragmentList& fragments, std::int64_t offset, std::int32_t count,
                                     std::uint8_t* destination, SectorNumber fragmentStart) {
    // Without an open file, or with a negative count, nothing is read.
    if (stream_ == nullptr || count < 0) return false;
    const std::optional<std::int64_t> fragmentOffset = FragmentOffset(fragments, fragmentStart);
    if (!fragmentOffset) return false;
    // Example: a fragment at 7680 read at offset -15 gives position 0, its prefix; offset 16 gives
    // 15872, its second page.
    const std::int64_t position = *fragmentOffset + offset * static_cast<std::int64_t>(kSectorSize);
    const std::int64_t length = std::int64_t{count} * static_cast<std::int64_t>(kSectorSize);
    if (position < 0) return false;
    // A read past the end of the file returns fewer bytes and so gives false.
    if (stream_->ReadAt(position, MutableBytes(destination, static_cast<std::size_t>(length))) != length) return false;
    // Only reads of exactly one page are unscrambled; any other count comes back as stored.
    if (count == kSectorsPerPage) UnscramblePage(PageSpan(destination, kPageSize), key_);
    return true;
}

} // namespace vorthal
