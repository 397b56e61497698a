// The update sequence of NTFS multi-sector records (file records, index buffers): when the
// record is written, the last two bytes of each of its 512-byte sectors are replaced by the
// update sequence number and the bytes they held are kept in the update sequence array. A
// sector whose last two bytes are not that number was not written with the rest: the record
// is torn.
#pragma once

#include "base/bytes.h"

namespace vorthal {

enum class UpdateSequenceResult {
    kApplied,    // every sector carried the number; its own bytes are back in place
    kBadArray,   // the array's offset or length does not fit the record
    kTornSector, // a sector does not carry the number; the record is left as it was
};

// Puts back the bytes the update sequence array holds, in a record of a whole number of
// sectors. Only on kApplied is the record changed.
UpdateSequenceResult ApplyUpdateSequence(MutableBytes record);

} // namespace vorthal
