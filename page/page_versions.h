// Which version of a page its own evidence confirms: the page as read, or the page with its last
// sectors taken from a candidate tail (a cluster boundary can split a page, its tail lying
// elsewhere). A version is taken only when what the page carries confirms it: its checksum, its
// torn bits together with its own structure, or for a page without protection its structure
// alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/page_geometry.h"
#include "page/page_bytes.h"

namespace vorthal {

// What confirmed the version of a repaired page.
enum class SplitEvidence : std::uint8_t {
    kNone,
    kChecksum,              // the page checksum matches
    kTornBitsAndStructure,  // the torn bits match and the rows agree with the header and slots
    kStructure,             // no protection: the rows agree with the header and slots
};

// True when the page carries a page checksum.
bool HasPageChecksum(PageBytes page);

// What the page's protection and structure say of one version: the evidence that confirms it,
// or nothing.
std::optional<SplitEvidence> ConfirmVersion(PageBytes version);

// A tail to try: the page's last `sectors` sectors taken from `bytes` (sectors x 512 bytes),
// which lie at `sector` of the source.
struct TailCandidate {
    std::int32_t sectors = 0;
    std::span<const std::uint8_t> bytes;
    SectorNumber sector = -1;
};

struct SplitChoice {
    std::int32_t tailSectors = 0; // 0: the page as read
    SectorNumber tailSector = -1;
    SplitEvidence evidence = SplitEvidence::kNone;
};

// The page as read first, then each tail in order: the first version confirmed stays in `page`.
// Nothing, with `page` exactly as given, when no version is confirmed.
std::optional<SplitChoice> ChooseSplitVersion(MutablePageBytes page, std::span<const TailCandidate> tails);

} // namespace vorthal
