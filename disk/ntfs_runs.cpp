/*
 * Decodes an NTFS run list one run at a time. In each header byte, the low nibble gives how many
 * bytes hold the run's cluster count and the high nibble how many hold its cluster offset; both
 * numbers follow the header. The first run with offset bytes sets an absolute cluster number, and
 * each later one adds a signed change to it. A run without offset bytes is sparse and leaves the
 * running cluster untouched. Decoding ends at a zero header byte, which must lie inside the list.
 */
#include "disk/ntfs_runs.h"

#include <limits>

namespace vorthal {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// The unsigned value of size little-endian bytes (size at most 8).
std::uint64_t LoadUnsigned(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t value = 0;
    // Reads from the last byte down, so the most significant byte is shifted furthest: bytes 34 12
    // give 0x1234, and size 0 gives 0.
    for (std::size_t i = size; i > 0; --i)
        value = (value << 8) | bytes[i - 1];
    return value;
}

// The same bytes as a signed change: the top bit of the last byte gives the sign.
std::int64_t LoadSigned(const std::uint8_t* bytes, std::size_t size) {
    const std::uint64_t value = LoadUnsigned(bytes, size);
    // An 8-byte value already carries its sign, and shifting by 64 would be undefined, so only
    // shorter values are extended.
    if (size == 8 || (bytes[size - 1] & 0x80) == 0)
        return static_cast<std::int64_t>(value);
    // Sets every bit above the loaded bytes: the single byte 0xFE becomes all ones except the
    // lowest bit, that is -2.
    const std::uint64_t extended = value | (~std::uint64_t{0} << (8 * size));
    return static_cast<std::int64_t>(extended);
}

} // namespace

std::optional<std::vector<DataRun>> DecodeRunList(Bytes list, SparseRuns sparse) {
    std::vector<DataRun> runs;
    std::size_t position = 0;
    std::int64_t cluster = 0;
    bool located = false; // the first run with clusters on disk gives an absolute number
    while (position < list.size() && list[position] != 0) {
        const std::size_t lengthSize = list[position] & 0x0F;
        const std::size_t offsetSize = list[position] >> 4;
        if (lengthSize == 0 || lengthSize > 8 || offsetSize > 8)
            return std::nullopt;
        if (offsetSize == 0 && sparse == SparseRuns::kRefused)
            return std::nullopt;
        // The header and both numbers must lie inside the list before any of them is loaded.
        if (position + 1 + lengthSize + offsetSize > list.size())
            return std::nullopt;
        const std::uint64_t length = LoadUnsigned(list.data() + position + 1, lengthSize);
        if (length == 0 || length > static_cast<std::uint64_t>(kLargest))
            return std::nullopt;
        DataRun run{0, static_cast<std::int64_t>(length), offsetSize == 0};
        if (!run.sparse) {
            const std::uint8_t* offsetBytes = list.data() + position + 1 + lengthSize;
            if (!located) {
                const std::uint64_t first = LoadUnsigned(offsetBytes, offsetSize);
                if (first > static_cast<std::uint64_t>(kLargest))
                    return std::nullopt;
                cluster = static_cast<std::int64_t>(first);
                located = true;
            } else {
                const std::int64_t change = LoadSigned(offsetBytes, offsetSize);
                // Overflow is tested before adding; a negative change cannot overflow because
                // cluster is never negative here.
                if ((change > 0 && cluster > kLargest - change) || cluster + change < 0)
                    return std::nullopt;
                cluster += change;
            }
            run.firstCluster = cluster;
        }
        runs.push_back(run);
        position += 1 + lengthSize + offsetSize;
    }
    // Reaching the end of the list means no terminating zero was seen.
    if (position >= list.size())
        return std::nullopt;
    return runs;
}

} // namespace vorthal
