// The inspection of the real database files: table lists against the public schemas of the
// sample databases, and every recorded row count against the records counted on the tables'
// data pages by a route that does not use the catalogue's counts or allocation maps.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/bytes.h"
#include "inspection/database_inspection.h"
#include "page/page_bytes.h"
#include "page/page_header.h"
#include "page/page_records.h"
#include "page/page_verification.h"
#include "tests/realdata/shared_data.h"

namespace vorthal {
namespace {

using File = std::vector<std::uint8_t>;

class InspectedCorpus : public ::testing::Test {
  protected:
    void SetUp() override {
        auto rows = realdata::ReadMdfManifest();
        if (!rows)
            GTEST_SKIP() << "no real database files at " << realdata::MdfDir();
        for (const auto& row : *rows) {
            const std::string name = row.at("name");
            files_[name] = realdata::ReadWholeFile(realdata::MdfDir() / name);
            MemoryPageSource source(files_[name]);
            inspections_[name] = InspectDatabase(source);
        }
    }
    const TableInfo* Table(const std::string& file, const std::string& name) const {
        for (const auto& table : inspections_.at(file).tables)
            if (table.schema + "." + table.name == name)
                return &table;
        return nullptr;
    }
    std::map<std::string, File> files_;
    std::map<std::string, DatabaseInspection> inspections_;
};

std::vector<std::uint8_t> RestoredPage(const File& file, std::size_t page) {
    std::vector<std::uint8_t> copy(file.begin() + static_cast<std::ptrdiff_t>(page * kPageSize),
                                   file.begin() + static_cast<std::ptrdiff_t>((page + 1) * kPageSize));
    RestoreTornBits(MutablePageBytes(copy.data(), kPageSize));
    return copy;
}

// The allocated bit of every page of a file shorter than one PFS interval, from page 1.
std::vector<bool> AllocatedPages(const File& file) {
    const auto pfs = RestoredPage(file, 1);
    const auto row = RowPayload(PageBytes(pfs.data(), kPageSize), 0);
    std::vector<bool> allocated(file.size() / kPageSize, false);
    for (std::size_t page = 0; row && page < allocated.size() && page < row->size(); ++page)
        allocated[page] = ((*row)[page] & 0x40) != 0;
    return allocated;
}

// Live records (primary or forwarded) on the allocated leaf data pages of `table`'s heap or
// clustered index, found by the page headers: the allocation unit they name, or the object id
// that pages of files upgraded from the 2000 format still carry.
std::int64_t CountRecords(const File& file, const TableInfo& table) {
    std::set<std::int64_t> dataUnits;
    for (const auto& index : table.indexes)
        for (const auto& unit : index.units)
            if (index.indexId <= 1 && unit.type == 1)
                dataUnits.insert(unit.id);
    const auto allocated = AllocatedPages(file);
    std::int64_t records = 0;
    for (std::size_t page = 0; page < allocated.size(); ++page) {
        const auto bytes = RestoredPage(file, page);
        const PageHeader header = PageHeader::At(bytes.data());
        if (!allocated[page] || header.pageType() != kDataPageType || header.level() != 0 ||
            header.pageNumber() != static_cast<std::int32_t>(page))
            continue;
        const std::uint16_t indexId = LoadLE16(bytes.data() + 6);
        const auto unit =
            static_cast<std::int64_t>((std::uint64_t{indexId} << 48) |
                                      (std::uint64_t{static_cast<std::uint32_t>(header.objectId())} << 16));
        if (dataUnits.count(unit) == 0 && !(indexId == 0 && header.objectId() == table.objectId))
            continue;
        for (int slot = 0; slot < header.slotCount(); ++slot) {
            const auto offset = SlotOffset(PageBytes(bytes.data(), kPageSize), slot);
            if (!offset || *offset < 96)
                continue;
            const int type = (bytes[static_cast<std::size_t>(*offset)] >> 1) & 7;
            records += type == 0 || type == 1 ? 1 : 0;
        }
    }
    return records;
}

TEST_F(InspectedCorpus, RecordedRowCountsEqualTheRecordsOnTheDataPages) {
    for (const auto& [name, inspection] : inspections_) {
        for (const auto& table : inspection.tables) {
            SCOPED_TRACE(name + " " + table.schema + "." + table.name);
            EXPECT_EQ(table.rows, CountRecords(files_.at(name), table));
        }
    }
}

// Files created in the 2000 format keep that format's page counts after the upgrade: the
// clustered index's count holds the pages of every index of the table. So the totals per table
// agree everywhere, the counts per allocation unit in files created from 2005 on.
TEST_F(InspectedCorpus, PagesFromTheAllocationMapsEqualTheRecordedUsedPages) {
    constexpr std::int32_t k2000Format = 539;
    for (const auto& [name, inspection] : inspections_) {
        const bool perUnit = inspection.boot->createVersion > k2000Format;
        for (const auto& table : inspection.tables) {
            SCOPED_TRACE(name + " " + table.name);
            std::int64_t recorded = 0;
            for (const auto& index : table.indexes)
                for (const auto& unit : index.units) {
                    recorded += unit.recordedPages;
                    if (perUnit) {
                        EXPECT_EQ(unit.pages, unit.recordedPages) << "unit " << unit.id;
                    }
                }
            EXPECT_EQ(table.Pages(), recorded);
        }
    }
}

TEST_F(InspectedCorpus, OriginalsAreWholeAndOnlyTheTruncatedFileHasProblems) {
    for (const auto& [name, inspection] : inspections_) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(inspection.boot.has_value());
        if (name == "db12.mdf") {
            // 272 of the 1,280 pages its header records: the rowsets' later pages are not there.
            EXPECT_FALSE(inspection.problems.empty());
            continue;
        }
        EXPECT_TRUE(inspection.problems.empty()) << inspection.problems.front();
        for (const auto& table : inspection.tables)
            EXPECT_TRUE(table.Whole()) << table.name;
    }
}

TEST_F(InspectedCorpus, BootPagesGiveNameVersionsAndCheckpoint) {
    const BootInfo& pubs = *inspections_.at("db02.mdf").boot;
    EXPECT_EQ(pubs.name, "pubs");
    EXPECT_EQ(pubs.version, 611);
    EXPECT_EQ(pubs.createVersion, 539);
    EXPECT_EQ(pubs.checkpoint.Text(), "(13:119:2)");
    EXPECT_EQ(inspections_.at("db20.mdf").boot->version, 852);
    EXPECT_EQ(inspections_.at("db17.mdf").boot->name, "C:\\USERS\\АРТЁМ ВЯЧЕСЛАВОВИЧ\\DOCUMENTS\\VISUAL "
                                                      "STUDIO 2013\\PROJECTS\\WORKINGWITHDB\\WORKINGWITHDB\\"
                                                      "DATABASE.MDF");
}

// Row counts the sample databases are published with.
TEST_F(InspectedCorpus, SampleDatabasesHoldTheirPublishedTables) {
    const std::map<std::string, std::int64_t> northwind{{"dbo.Categories", 8},
                                                        {"dbo.CustomerCustomerDemo", 0},
                                                        {"dbo.CustomerDemographics", 0},
                                                        {"dbo.Customers", 91},
                                                        {"dbo.Employees", 9},
                                                        {"dbo.EmployeeTerritories", 49},
                                                        {"dbo.Order Details", 2155},
                                                        {"dbo.Orders", 830},
                                                        {"dbo.Products", 77},
                                                        {"dbo.Region", 4},
                                                        {"dbo.Shippers", 3},
                                                        {"dbo.Suppliers", 29},
                                                        {"dbo.Territories", 53}};
    const std::map<std::string, std::int64_t> pubs{
        {"dbo.authors", 23}, {"dbo.discounts", 3},    {"dbo.employee", 43}, {"dbo.jobs", 14},
        {"dbo.pub_info", 8}, {"dbo.publishers", 8},   {"dbo.roysched", 86}, {"dbo.sales", 21},
        {"dbo.stores", 6},   {"dbo.titleauthor", 25}, {"dbo.titles", 18}};
    const std::map<std::string, std::int64_t> musicStore{
        {"dbo.Albums", 246}, {"dbo.Artists", 137}, {"dbo.Genres", 10}};
    const std::vector<std::pair<std::string, const std::map<std::string, std::int64_t>*>> samples{
        {"db02.mdf", &pubs},      {"db06.mdf", &northwind}, {"db07.mdf", &northwind},
        {"db08.mdf", &northwind}, {"db13.mdf", &northwind}, {"db15.mdf", &musicStore}};
    for (const auto& [file, tables] : samples) {
        for (const auto& [table, rows] : *tables) {
            SCOPED_TRACE(file + " " + table);
            const TableInfo* found = Table(file, table);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->rows, rows);
        }
    }
    for (const char* table :
         {"dbo.aspnet_Applications", "dbo.aspnet_Membership", "dbo.aspnet_Profile", "dbo.aspnet_Roles",
          "dbo.aspnet_SchemaVersions", "dbo.aspnet_Users", "dbo.aspnet_UsersInRoles"})
        for (const char* file : {"db01.mdf", "db04.mdf", "db05.mdf", "db12.mdf"})
            EXPECT_NE(Table(file, table), nullptr) << file << " " << table;
}

} // namespace
} // namespace vorthal
