/*
 * Decides which version of a possibly split page to keep. ConfirmVersion chooses its test from the
 * page's protection flag. A checksummed page needs only a matching checksum. A torn-page page
 * needs matching torn bits, a structure that does not disagree, and no second page header inside
 * it. An unprotected page needs a structure that agrees. ChooseSplitVersion tries the page as
 * read, then each tail spliced over its last sectors, and writes back only the first version
 * confirmed.
 */
#include "page/page_versions.h"

#include <algorithm>
#include <array>

#include "page/page_structure.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

std::uint8_t ProtectionOf(PageBytes page) {
    return page[kVerificationFlagOffset] & 0x0F;
}

} // namespace

bool HasPageChecksum(PageBytes page) {
    return ProtectionOf(page) == kChecksumVerification;
}

std::optional<SplitEvidence> ConfirmVersion(PageBytes version) {
    // Nothing was read there: no head to complete.
    if (std::all_of(version.begin(), version.end(), [](std::uint8_t b) { return b == 0; })) return SplitEvidence::kNone;
    switch (ProtectionOf(version)) {
    case kChecksumVerification:
        if (VerifyPage(version)) return SplitEvidence::kChecksum;
        return std::nullopt;
    case kTornPageVerification:
        // Two bits a sector pass for a wrong tail far too often on their own.
        if (VerifyPage(version) && CheckPageStructure(version) != StructureVerdict::kDisagrees &&
            !HoldsAnotherPageHeader(version))
            return SplitEvidence::kTornBitsAndStructure;
        return std::nullopt;
    default:
        if (CheckPageStructure(version) == StructureVerdict::kAgrees && !HoldsAnotherPageHeader(version))
            return SplitEvidence::kStructure;
        return std::nullopt;
    }
}

std::optional<SplitChoice> ChooseSplitVersion(MutablePageBytes page, std::span<const TailCandidate> tails) {
    if (const std::optional<SplitEvidence> asRead = ConfirmVersion(page)) return SplitChoice{0, -1, *asRead};
    std::array<std::uint8_t, kPageSize> version;
    for (const TailCandidate& tail : tails) {
        const std::size_t tailBytes = static_cast<std::size_t>(tail.sectors) * kSectorSize;
        // Tails of zero sectors, of a whole page or more, or shorter than they claim are skipped.
        // Three sectors need 1536 bytes.
        if (tail.sectors <= 0 || tail.sectors >= kSectorsPerPage || tail.bytes.size() < tailBytes) continue;
        // The head is built in scratch space, so `page` stays untouched until a version is
        // confirmed.
        std::copy(page.begin(), page.end() - static_cast<std::ptrdiff_t>(tailBytes), version.begin());
        std::copy_n(tail.bytes.begin(), tailBytes, version.end() - static_cast<std::ptrdiff_t>(tailBytes));
        if (const std::optional<SplitEvidence> evidence = ConfirmVersion(version)) {
            std::copy(version.begin(), version.end(), page.begin());
            return SplitChoice{tail.sectors, tail.sector, *evidence};
        }
    }
    return std::nullopt;
}

} // namespace vorthal
