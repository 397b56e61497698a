/*
 * Reads the database's system base tables, starting from the boot page. ReadCatalogue takes the
 * first allocation-units page from the boot page and reads that table. It may adjust the built-in
 * layouts from column metadata and read that table again, then reads rowsets, objects, indexes and
 * schemas, each from the first page its allocation-unit row names. SystemTableReader walks each
 * table's leaf page chain. When a chain breaks, it adds pages of the same unit found by one scan
 * of every page header; that scan is kept and reused by later tables. All problem lines go into
 * the caller's one vector.
 */
#include "inspection/catalogue_reader.h"

#include <array>
#include <map>
#include <set>

#include "base/bytes.h"
#include "inspection/page_condition.h"
#include "page/page_bytes.h"
#include "page/page_header.h"
#include "page/page_records.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

constexpr std::uint16_t kDataFile = 1;
// Pages fetched by one ReadPages call during the header scan.
constexpr std::int64_t kHeaderScanChunkPages = 64;

// All five tests must hold, so a page whose header carries a page number other than where it was
// read fails.
bool IsLeafPageOf(const std::uint8_t* page, std::int64_t pageNumber, std::int64_t unit) {
    const PageHeader header = PageHeader::At(page);
    return header.pageType() == kDataPageType && header.level() == 0 && header.pageNumber() == pageNumber &&
           header.fileNumber() == kDataFile && HeaderAllocationUnit(page) == unit;
}

class SystemTableReader {
  public:
    SystemTableReader(PageSource& source, const PfsAllocation& allocation, std::vector<std::string>& problems)
        : source_(source), allocation_(allocation), problems_(problems) {}

    // Calls `take` with every live record of the table.
    template <typename Take>
    void ForEachRecord(const std::string& table, std::int64_t unit, PagePointer first, Take take) {
        // The fallback skips every page the chain reached, the page it broke at included, so no
        // page's records are taken twice.
        std::set<std::int64_t> visited;
        const std::string broken = FollowChain(table, unit, first, visited, take);
        if (broken.empty())
            return;
        int found = 0;
        for (const std::int64_t page : PagesByHeader(unit)) {
            if (visited.count(page) == 0 && TakePage(table, unit, page, take))
                ++found;
        }
        // A line reads, for example, "objects: its page chain loops at page 57; 2 more page(s) of
        // the table found by their headers".
        problems_.push_back(table + ": " + broken + "; " + std::to_string(found) +
                            " more page(s) of the table found by their headers");
    }

  private:
    // Follows the page chain; returns why it broke off, or nothing when it ended normally.
    template <typename Take>
    std::string FollowChain(const std::string& table, std::int64_t unit, PagePointer next,
                            std::set<std::int64_t>& visited, Take take) {
        // A null first page, as when the boot page or the unit's row is missing, leaves the whole
        // table to the header scan.
        if (next.IsNull())
            return "its first page is not known";
        while (!next.IsNull()) {
            const std::string at = " at page " + std::to_string(next.page);
            if (next.file != kDataFile || next.page <= 0 || next.page >= source_.PageCount())
                return "its page chain leads out of the file" + at;
            if (!visited.insert(next.page).second)
                return "its page chain loops" + at;
            // Records of the pages before the break have already gone to `take`.
            if (!ReadCheckedPage(table, next.page) || !IsLeafPageOf(page_.data(), next.page, unit))
                return "its page chain breaks off" + at;
            TakeRecords(table, next.page, take);
            next = {LoadLE32Signed(page_.data() + 16), LoadLE16(page_.data() + 20)};
        }
        return "";
    }

    template <typename Take>
    bool TakePage(const std::string& table, std::int64_t unit, std::int64_t page, Take take) {
        if (!ReadCheckedPage(table, page) || !IsLeafPageOf(page_.data(), page, unit))
            return false;
        TakeRecords(table, page, take);
        return true;
    }

    // Reads the page into page_ with its torn bits restored. A page that fails its verification
    // is still read, for its records may be whole, and said.
    bool ReadCheckedPage(const std::string& table, std::int64_t page) {
        if (page < 0 || page >= source_.PageCount() || !source_.ReadPage(page, page_))
            return false;
        // Only the low four bits of the flag byte choose the verification, and pages of any other
        // mode are not checked. The check runs on the page as read, before RestoreTornBits changes
        // it.
        const std::uint8_t verification = page_[kVerificationFlagOffset] & 0x0F;
        if ((verification == kTornPageVerification || verification == kChecksumVerification) &&
            !VerifyPage(page_))
            problems_.push_back(table + ": page " + std::to_string(page) +
                                " fails its page verification; its records are read as they stand");
        RestoreTornBits(page_);
        return true;
    }

    template <typename Take> void TakeRecords(const std::string& table, std::int64_t page, Take take) {
        int damaged = 0;
        // Only primary and forwarded records reach `take`; PageRecords counts the records it could
        // not read in `damaged`.
        for (const RecordView& record : PageRecords(page_, &damaged)) {
            if (record.type() == RecordType::kPrimary || record.type() == RecordType::kForwarded)
                take(record);
        }
        if (damaged > 0)
            problems_.push_back(table + ": " + std::to_string(damaged) + " record(s) on page " +
                                std::to_string(page) + " could not be read");
    }

    // Pages that the PFS pages do not mark free and whose header names `unit` as a leaf page;
    // the whole file is read once, the first time a chain breaks.
    const std::vector<std::int64_t>& PagesByHeader(std::int64_t unit) {
        // The scan notes pages for every unit at once, so a second broken table costs no further
        // reads.
        if (!scanned_) {
            ScanHeaders();
            scanned_ = true;
        }
        // A unit with no pages gets an empty list.
        return byUnit_[unit];
    }

    void ScanHeaders() {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kHeaderScanChunkPages) * kPageSize);
        for (std::int64_t first = 0; first < source_.PageCount(); first += kHeaderScanChunkPages) {
            // The last chunk is shorter: 150 pages are read as 64, 64 and 22.
            const std::int64_t count = std::min(kHeaderScanChunkPages, source_.PageCount() - first);
            const auto bytes = std::span(chunk).first(static_cast<std::size_t>(count) * kPageSize);
            if (!source_.ReadPages(first, count, bytes)) {
                // A failed batch is read again page by page, so one bad page does not hide the
                // other pages of its chunk.
                for (std::int64_t page = first; page < first + count; ++page)
                    if (source_.ReadPage(page, page_))
                        NoteHeader(page_.data(), page);
                continue;
            }
            for (std::int64_t i = 0; i < count; ++i)
                NoteHeader(bytes.data() + i * static_cast<std::int64_t>(kPageSize), first + i);
        }
    }

    void NoteHeader(const std::uint8_t* page, std::int64_t pageNumber) {
        // Pages in an interval whose PFS page was not read are kept, since At answers unknown for
        // them.
        if (allocation_.At(pageNumber) == PfsAllocation::State::kFree)
            return; // a freed page keeps rows that are no longer the table's
        // The unit comes from the header itself, so IsLeafPageOf's unit test always holds here,
        // and the page is filed under whatever unit it names.
        const std::int64_t unit = HeaderAllocationUnit(page);
        if (IsLeafPageOf(page, pageNumber, unit))
            byUnit_[unit].push_back(pageNumber);
    }

    PageSource& source_;
    const PfsAllocation& allocation_;
    std::vector<std::string>& problems_;
    PageBuffer page_{};
    bool scanned_ = false;
    std::map<std::int64_t, std::vector<std::int64_t>> byUnit_;
};

// Gives no boot data both when page 9 fails to read and when it does not parse, with a different
// problem line for each.
std::optional<BootInfo> ReadBoot(PageSource& source, std::vector<std::string>& problems) {
    PageBuffer page{};
    if (!ReadRestoredPage(source, kBootPage, page)) {
        problems.push_back(
            "the boot page (page 9) could not be read: the database's name and versions are unknown");
        return std::nullopt;
    }
    auto boot = ReadBootPage(page);
    if (!boot)
        problems.push_back(
            "page 9 is not a readable boot page: the database's name and versions are unknown");
    return boot;
}

// The first row with that id wins. When no row has it, the result is a null pointer, which the
// reader reports as an unknown first page.
PagePointer FirstPageOf(const std::vector<AllocationUnitRow>& units, std::int64_t unit) {
    for (const auto& row : units)
        if (row.id == unit)
            return row.firstPage;
    return {};
}

// Rows that readRow rejects are dropped without a problem line.
template <typename Row, typename ReadRow>
std::vector<Row> ReadTable(SystemTableReader& reader, const std::string& table, std::int64_t unit,
                           PagePointer first, const TableLayout& layout, ReadRow readRow) {
    std::vector<Row> rows;
    reader.ForEachRecord(table, unit, first, [&](const RecordView& record) {
        if (auto row = readRow(record, layout))
            rows.push_back(std::move(*row));
    });
    return rows;
}

// Column metadata is kept only for the six units that ReadCatalogue reads.
bool IsSystemRowset(std::int64_t rowset) {
    for (const std::int64_t unit : {kColumnMetadataUnit, kRowsetsUnit, kAllocationUnitsUnit, kObjectsUnit,
                                    kIndexesUnit, kClassObjectsUnit})
        if (rowset == unit)
            return true;
    return false;
}

} // namespace

CatalogueRows ReadCatalogue(PageSource& source, const PfsAllocation& allocation,
                            std::vector<std::string>& problems) {
    CatalogueRows rows;
    rows.boot = ReadBoot(source, problems);
    SystemTableReader reader(source, allocation, problems);
    SystemLayouts layouts = BuiltInSystemLayouts();
    const PagePointer firstUnitPage = rows.boot ? rows.boot->firstAllocationUnits : PagePointer{};
    // The lambda captures layouts by reference, so a second call reads with the layouts as column
    // metadata left them.
    auto readUnits = [&] {
        return ReadTable<AllocationUnitRow>(reader, "allocation units", kAllocationUnitsUnit, firstUnitPage,
                                            layouts.allocationUnits, ReadAllocationUnitRow);
    };
    rows.allocationUnits = readUnits();

    // Column metadata exists from the 2008 format on; the 2005 one keeps it elsewhere.
    const PagePointer metadataPage = FirstPageOf(rows.allocationUnits, kColumnMetadataUnit);
    if (!metadataPage.IsNull()) {
        std::vector<ColumnMetadataRow> metadata;
        reader.ForEachRecord("column metadata", kColumnMetadataUnit, metadataPage,
                             [&](const RecordView& record) {
                                 const auto row = ReadColumnMetadataRow(record, layouts.columnMetadata);
                                 if (row && IsSystemRowset(row->rowsetId))
                                     metadata.push_back(*row);
                             });
        // The column list is copied before ApplyColumnMetadata so that a change can be seen; only
        // then are the allocation units read again with the new layout.
        const auto builtInUnits = layouts.allocationUnits.columns;
        rows.layoutPlacesFromMetadata = layouts.ApplyColumnMetadata(metadata);
        if (rows.layoutPlacesFromMetadata > 0 && builtInUnits != layouts.allocationUnits.columns)
            rows.allocationUnits = readUnits();
    }
    // A reference, so the tables below take their first pages from the reread units when there was
    // a second reading.
    const auto& units = rows.allocationUnits;
    rows.rowsets = ReadTable<RowsetRow>(reader, "rowsets", kRowsetsUnit, FirstPageOf(units, kRowsetsUnit),
                                        layouts.rowsets, ReadRowsetRow);
    rows.objects = ReadTable<ObjectRow>(reader, "objects", kObjectsUnit, FirstPageOf(units, kObjectsUnit),
                                        layouts.objects, ReadObjectRow);
    rows.indexes = ReadTable<IndexRow>(reader, "indexes", kIndexesUnit, FirstPageOf(units, kIndexesUnit),
                                       layouts.indexes, ReadIndexRow);
    rows.schemas =
        ReadTable<SchemaRow>(reader, "schemas", kClassObjectsUnit, FirstPageOf(units, kClassObjectsUnit),
                             layouts.classObjects, ReadSchemaRow);
    return rows;
}

} // namespace vorthal
