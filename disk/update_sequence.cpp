/*
 * Checks and undoes the NTFS update sequence of a record. It first validates the array's offset
 * and length, then compares every sector's last two bytes with the sequence number, and only then
 * restores the saved bytes. Because the checks come first, a torn record is returned unchanged.
 */
#include "disk/update_sequence.h"

#include "base/page_geometry.h"

namespace vorthal {

UpdateSequenceResult ApplyUpdateSequence(MutableBytes record) {
    if (record.size() < kSectorSize || record.size() % kSectorSize != 0)
        return UpdateSequenceResult::kBadArray;
    // The array's offset and entry count are little-endian 16-bit values at bytes 4 and 6.
    const std::size_t offset = LoadLE16(record.data() + 4);
    const std::size_t count = LoadLE16(record.data() + 6);
    const std::size_t sectors = record.size() / kSectorSize;
    // One number, then one saved pair per sector, all inside the first sector's data.
    if (count != sectors + 1 || offset % 2 != 0 || offset < 8 || offset + 2 * count > kSectorSize - 2)
        return UpdateSequenceResult::kBadArray;
    const std::uint8_t* number = record.data() + offset;
    for (std::size_t sector = 1; sector <= sectors; ++sector) {
        const std::uint8_t* tail = record.data() + sector * kSectorSize - 2;
        if (tail[0] != number[0] || tail[1] != number[1])
            return UpdateSequenceResult::kTornSector;
    }
    for (std::size_t sector = 1; sector <= sectors; ++sector) {
        std::uint8_t* tail = record.data() + sector * kSectorSize - 2;
        // Sector k's saved pair sits at 2k bytes after the number: for sector 2, that is offset +
        // 4.
        tail[0] = number[2 * sector];
        tail[1] = number[2 * sector + 1];
    }
    return UpdateSequenceResult::kApplied;
}

} // namespace vorthal
