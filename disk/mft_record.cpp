/*
 * Parses one NTFS file record into an MftRecord. ParseMftRecord checks the size and signature,
 * applies the update sequence and reads the header. It then walks the attributes in the used part
 * up to the end marker. Along the way it collects file names, notes an attribute list or resident
 * content, and decodes each non-resident piece of the unnamed data stream with its run list. Each
 * attribute's bounds are checked before its fields are read, and the first problem stops the walk;
 * on any problem the caller gets an empty record along with that problem.
 */
#include "disk/mft_record.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "base/utf16.h"
#include "disk/update_sequence.h"

namespace vorthal {
namespace {

// kInUseFlag and kDirectoryFlag are read from the record header's flags; kCompressedFlag and
// kEncryptedFlag are read from the flags of a data attribute's header.
constexpr std::uint32_t kAttributeListType = 0x20;
constexpr std::uint32_t kFileNameType = 0x30;
constexpr std::uint32_t kDataType = 0x80;
constexpr std::uint32_t kEndType = 0xFFFFFFFF;
constexpr std::uint16_t kInUseFlag = 0x0001;
constexpr std::uint16_t kDirectoryFlag = 0x0002;
constexpr std::uint16_t kCompressedFlag = 0x0001;
constexpr std::uint16_t kEncryptedFlag = 0x4000;
// The smallest header for each attribute form; ReadAttribute rejects anything shorter, so later
// header reads stay inside the attribute.
constexpr std::size_t kResidentHeaderBytes = 24;
constexpr std::size_t kNonResidentHeaderBytes = 64;
// The fixed part of a file name value that comes before its UTF-16 characters; the length in units
// is at byte 64 and the name space at byte 65.
constexpr std::size_t kFileNameValueBytes = 66;
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// The attribute at `offset`, checked to lie inside the used part of the record.
struct Attribute {
    Bytes bytes; // the whole attribute
    std::uint32_t type = 0;
    bool nonResident = false;
    bool named = false;
};

// The caller has already checked that 24 bytes fit at offset, which covers the length, form and
// name fields read here.
MftRecordProblem ReadAttribute(Bytes used, std::size_t offset, Attribute& attribute) {
    const std::size_t length = LoadLE32(used.data() + offset + 4);
    attribute.nonResident = used[offset + 8] != 0;
    const std::size_t least = attribute.nonResident ? kNonResidentHeaderBytes : kResidentHeaderBytes;
    // The multiple-of-8 rule keeps every later offset 8-aligned, since the first attribute starts
    // aligned.
    if (length < least || length % 8 != 0 || length > used.size() - offset)
        return MftRecordProblem::kBadAttribute;
    attribute.bytes = used.subspan(offset, length);
    attribute.type = LoadLE32(attribute.bytes.data());
    const std::size_t nameUnits = attribute.bytes[9];
    const std::size_t nameOffset = LoadLE16(attribute.bytes.data() + 10);
    // Example: 4 name units at offset 64 need bytes 64 to 71, so a length of 72 passes and a
    // length of 64 fails.
    if (nameUnits > 0 && nameOffset + 2 * nameUnits > length)
        return MftRecordProblem::kBadAttribute;
    attribute.named = nameUnits > 0;
    return MftRecordProblem::kNone;
}

// The value of a resident attribute, or an empty span when it leaves the attribute.
Bytes ResidentValue(const Attribute& attribute) {
    const std::size_t valueBytes = LoadLE32(attribute.bytes.data() + 16);
    const std::size_t valueOffset = LoadLE16(attribute.bytes.data() + 20);
    // The offset is checked first so that the subtraction cannot wrap around.
    if (valueOffset > attribute.bytes.size() || valueBytes > attribute.bytes.size() - valueOffset)
        return {};
    return attribute.bytes.subspan(valueOffset, valueBytes);
}

MftRecordProblem ReadFileName(const Attribute& attribute, MftRecord& record) {
    const Bytes value = ResidentValue(attribute);
    if (attribute.nonResident || value.size() < kFileNameValueBytes)
        return MftRecordProblem::kBadAttribute;
    // Example: a name of 10 units needs 66 + 20 = 86 value bytes.
    const std::size_t units = value[64];
    if (kFileNameValueBytes + 2 * units > value.size())
        return MftRecordProblem::kBadAttribute;
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(LoadLE16(value.data() + kFileNameValueBytes + 2 * i));
    // The value's first 8 bytes are kept with the name, and byte 65 is kept as its name space,
    // which DisplayName compares against kDosNameSpace.
    record.names.push_back({LoadLE64(value.data()), Utf16ToUtf8(text), value[65]});
    return MftRecordProblem::kNone;
}

bool RunsInsideVolume(const std::vector<DataRun>& runs, const NtfsGeometry& geometry) {
    for (const DataRun& run : runs) {
        // Sparse runs have no clusters to check. A real run must start inside the volume, and its
        // count is compared with the room left rather than added, so a huge count cannot overflow.
        if (!run.sparse && (run.firstCluster >= geometry.totalClusters ||
                            run.clusterCount > geometry.totalClusters - run.firstCluster))
            return false;
    }
    return true;
}

// The sizes that the stretch starting at cluster 0 states: initialized <= real <= allocated,
// whole clusters allocated, no more than the volume holds.
bool SizesFit(const NtfsDataPiece& piece, const NtfsGeometry& geometry) {
    // Example with 4096-byte clusters: allocated 12288, real 10000 and initialized 8192 fit;
    // allocated 10000 fails because it is not whole clusters.
    const std::int64_t clusterBytes = geometry.ClusterBytes();
    return piece.initializedBytes >= 0 && piece.initializedBytes <= piece.realBytes &&
           piece.realBytes <= piece.allocatedBytes && piece.allocatedBytes % clusterBytes == 0 &&
           piece.allocatedBytes / clusterBytes <= geometry.totalClusters;
}

MftRecordProblem ReadDataPiece(const Attribute& attribute, const NtfsGeometry& geometry, MftRecord& record) {
    const std::uint8_t* header = attribute.bytes.data();
    NtfsDataPiece piece;
    piece.firstVcn = LoadLE64Signed(header + 16);
    piece.lastVcn = LoadLE64Signed(header + 24);
    piece.allocatedBytes = LoadLE64Signed(header + 40);
    piece.realBytes = LoadLE64Signed(header + 48);
    piece.initializedBytes = LoadLE64Signed(header + 56);
    const std::uint16_t flags = LoadLE16(header + 12);
    piece.compressed = (flags & kCompressedFlag) != 0;
    piece.encrypted = (flags & kEncryptedFlag) != 0;
    // The run list must start after the 64-byte header and inside the attribute; it extends to the
    // attribute's end.
    const std::size_t runOffset = LoadLE16(header + 32);
    if (runOffset < kNonResidentHeaderBytes || runOffset >= attribute.bytes.size())
        return MftRecordProblem::kBadAttribute;
    auto runs = DecodeRunList(attribute.bytes.subspan(runOffset), SparseRuns::kAllowed);
    // lastVcn may be firstVcn - 1 for a piece with no clusters; lastVcn at the int64 maximum is
    // rejected so that lastVcn - firstVcn + 1 below cannot overflow.
    if (!runs || piece.firstVcn < 0 || piece.lastVcn < piece.firstVcn - 1 || piece.lastVcn == kLargest)
        return MftRecordProblem::kBadRunList;
    std::int64_t clusters = 0;
    for (const DataRun& run : *runs) {
        if (run.clusterCount > kLargest - clusters)
            return MftRecordProblem::kBadRunList;
        clusters += run.clusterCount;
    }
    // Example: firstVcn 16 and lastVcn 47 need runs of 32 clusters in total.
    if (clusters != piece.lastVcn - piece.firstVcn + 1)
        return MftRecordProblem::kBadRunList;
    if (!RunsInsideVolume(*runs, geometry))
        return MftRecordProblem::kRunOutsideVolume;
    // Sizes are checked only on the piece that starts at cluster 0; later pieces of the stream are
    // added without that check.
    if (piece.firstVcn == 0 && !SizesFit(piece, geometry))
        return MftRecordProblem::kSizeBeyondVolume;
    piece.runs = std::move(*runs);
    record.data.push_back(std::move(piece));
    return MftRecordProblem::kNone;
}

MftRecordProblem ReadAttributeContent(const Attribute& attribute, const NtfsGeometry& geometry,
                                      MftRecord& record) {
    switch (attribute.type) {
    case kAttributeListType:
        // The list itself is not read; the flag only tells the caller that more of the file's
        // attributes may lie in other records.
        record.hasAttributeList = true;
        return MftRecordProblem::kNone;
    case kFileNameType:
        return ReadFileName(attribute, record);
    case kDataType:
        if (attribute.named)
            return MftRecordProblem::kNone; // a named stream is not the file's content
        // Resident content is only flagged and adds no piece to record.data.
        if (!attribute.nonResident) {
            record.residentData = true;
            return MftRecordProblem::kNone;
        }
        return ReadDataPiece(attribute, geometry, record);
    default:
        return MftRecordProblem::kNone;
    }
}

// The header fields; `used` becomes the part of the record its attributes lie in.
MftRecordProblem ReadHeader(Bytes bytes, MftRecord& record, Bytes& used, std::size_t& firstAttribute) {
    const std::size_t usedBytes = LoadLE32(bytes.data() + 24);
    const std::size_t allocatedBytes = LoadLE32(bytes.data() + 28);
    firstAttribute = LoadLE16(bytes.data() + 20);
    const std::size_t usaOffset = LoadLE16(bytes.data() + 4);
    // The first attribute must be 8-aligned, start no earlier than 0x30, and leave room for a
    // 4-byte type field before the end of the used part.
    if (allocatedBytes != bytes.size() || usedBytes > allocatedBytes || firstAttribute % 8 != 0 ||
        firstAttribute < 0x30 || firstAttribute + 4 > usedBytes)
        return MftRecordProblem::kBadHeader;
    // Attributes are read only from the used bytes; anything after them up to the allocated size
    // is ignored.
    used = bytes.first(usedBytes);
    record.sequence = LoadLE16(bytes.data() + 16);
    const std::uint16_t flags = LoadLE16(bytes.data() + 22);
    record.inUse = (flags & kInUseFlag) != 0;
    record.directory = (flags & kDirectoryFlag) != 0;
    record.baseReference = LoadLE64(bytes.data() + 32);
    // Records of NTFS 3.1 state their own number after the update sequence offset.
    if (usaOffset >= 0x30)
        record.number = LoadLE32(bytes.data() + 44);
    return MftRecordProblem::kNone;
}

MftRecordProblem ParseInto(MutableBytes bytes, const NtfsGeometry& geometry, MftRecord& record) {
    // The buffer must be exactly one record of this volume and at least one sector long.
    if (bytes.size() != geometry.recordBytes || bytes.size() < kSectorSize)
        return MftRecordProblem::kBadHeader;
    if (std::memcmp(bytes.data(), "FILE", 4) != 0)
        return MftRecordProblem::kNoSignature;
    // The update sequence is checked and applied before any header field is read; a misfitting
    // array or a torn sector ends the parse.
    switch (ApplyUpdateSequence(bytes)) {
    case UpdateSequenceResult::kBadArray:
        return MftRecordProblem::kBadUpdateSequence;
    case UpdateSequenceResult::kTornSector:
        return MftRecordProblem::kTornRecord;
    case UpdateSequenceResult::kApplied:
        break;
    }
    Bytes used;
    std::size_t offset = 0;
    if (const auto problem = ReadHeader(bytes, record, used, offset); problem != MftRecordProblem::kNone)
        return problem;
    // The walk stops at the end-marker type, and each step needs a whole type field inside the
    // used part.
    while (offset + 4 <= used.size() && LoadLE32(used.data() + offset) != kEndType) {
        Attribute attribute;
        // There must be room for a resident header before ReadAttribute reads its fields.
        if (offset + kResidentHeaderBytes > used.size())
            return MftRecordProblem::kBadAttribute;
        if (const auto problem = ReadAttribute(used, offset, attribute); problem != MftRecordProblem::kNone)
            return problem;
        if (const auto problem = ReadAttributeContent(attribute, geometry, record);
            problem != MftRecordProblem::kNone)
            return problem;
        // Each length was checked to be a multiple of 8 and at least 24, so every step advances
        // and the loop ends.
        offset += attribute.bytes.size();
    }
    if (offset + 4 > used.size())
        return MftRecordProblem::kBadAttribute; // no end marker inside the used part
    return MftRecordProblem::kNone;
}

} // namespace

std::string MftRecord::DisplayName() const {
    // The first name outside the DOS name space wins; a record with only DOS names gives its first
    // name, and a record with no names gives an empty string.
    for (const NtfsFileName& name : names) {
        if (name.nameSpace != kDosNameSpace)
            return name.name;
    }
    return names.empty() ? std::string() : names.front().name;
}

const char* DescribeMftRecordProblem(MftRecordProblem problem) {
    switch (problem) {
    case MftRecordProblem::kNone:
        return "intact";
    case MftRecordProblem::kNoSignature:
        return "no file record signature";
    case MftRecordProblem::kBadUpdateSequence:
        return "update sequence array does not fit the record";
    case MftRecordProblem::kTornRecord:
        return "torn record: a sector lacks the update sequence number";
    case MftRecordProblem::kBadHeader:
        return "record header sizes do not fit the record";
    case MftRecordProblem::kBadAttribute:
        return "an attribute leaves the record";
    case MftRecordProblem::kBadRunList:
        return "run list damaged";
    case MftRecordProblem::kRunOutsideVolume:
        return "a run lies beyond the end of the volume";
    case MftRecordProblem::kSizeBeyondVolume:
        return "content sizes impossible or beyond the volume";
    }
    // Reached only for a value outside the enumerators, since each enumerator returns above.
    return "unknown";
}

MftRecordParse ParseMftRecord(MutableBytes bytes, const NtfsGeometry& geometry) {
    MftRecordParse parse;
    parse.problem = ParseInto(bytes, geometry, parse.record);
    // A failed parse clears the partly filled record, so callers never see fields that were set
    // before the problem was found.
    if (parse.problem != MftRecordProblem::kNone)
        parse.record = {};
    return parse;
}

} // namespace vorthal
