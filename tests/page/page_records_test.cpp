// Records read with every offset checked against the page.
#include <gtest/gtest.h>

#include <functional>

#include "base/bytes.h"
#include "page/page_records.h"
#include "tests/fixtures/page_builder.h"

namespace vorthal {
namespace {

// One record at offset 96: status 0x30 (null bitmap, variable columns), fixed part of 8 bytes
// (an int 7 at offset 4), 3 columns, null bitmap 0x02 (column 2 null), two variable columns
// "ab" and "xyz".
fixtures::Page RecordPage() {
    // The variable column ends are offsets from the start of the record. The 17 header bytes put
    // "ab" at 17 to 18 and "xyz" at 19 to 21, which gives the ends 19 and 22.
    fixtures::Page page{};
    const std::uint8_t record[] = {0x30, 0, 8,  0, 7,  0, 0,   0,   3,   0,   0x02,
                                   2,    0, 19, 0, 22, 0, 'a', 'b', 'x', 'y', 'z'};
    std::copy(std::begin(record), std::end(record), page.begin() + 96);
    // Slot count 1, written into the header at byte 22.
    StoreLE16(page.data() + 22, 1);
    fixtures::SetSlotOffset(page, 0, 96);
    return page;
}

TEST(PageRecords, ReadsFixedNullAndVariableColumns) {
    const fixtures::Page page = RecordPage();
    const auto records = PageRecords(page);
    ASSERT_EQ(records.size(), 1u);
    const RecordView& record = records[0];
    EXPECT_EQ(record.type(), RecordType::kPrimary);
    EXPECT_EQ(LoadLE32(record.Fixed(4, 4)->data()), 7u);
    // Bytes 6 to 9 would cross the end of the fixed part at 8.
    EXPECT_FALSE(record.Fixed(6, 4).has_value()); // runs past the fixed part
    EXPECT_FALSE(record.IsNull(1));
    EXPECT_TRUE(record.IsNull(2));
    EXPECT_TRUE(record.IsNull(4)); // past the column count
    EXPECT_EQ(std::string(record.Variable(1)->begin(), record.Variable(1)->end()), "ab");
    EXPECT_EQ(std::string(record.Variable(2)->begin(), record.Variable(2)->end()), "xyz");
    EXPECT_FALSE(record.Variable(3).has_value());
}

TEST(PageRecords, RecordsThatDoNotFitThePageAreLeftOutAndCounted) {
    // Record fields are reached as 96 plus an offset: 98 is the fixed length, 96 + 11 the variable
    // column count, and 96 + 13 and 96 + 15 the two column ends. In the last case, 4049 slots take
    // 8098 bytes, and with the 96-byte header that exceeds the page.
    const std::vector<std::pair<std::string, std::function<void(fixtures::Page&)>>> cases{
        {"slot into the header", [](auto& page) { fixtures::SetSlotOffset(page, 0, 40); }},
        {"slot into the slot array", [](auto& page) { fixtures::SetSlotOffset(page, 0, 8189); }},
        {"fixed part past the slot array", [](auto& page) { StoreLE16(page.data() + 98, 8100); }},
        {"fixed part shorter than its header", [](auto& page) { StoreLE16(page.data() + 98, 2); }},
        {"column count of a bitmap past the page",
         [](auto& page) {
             fixtures::SetSlotOffset(page, 0, 8180);
             std::copy(page.begin() + 96, page.begin() + 104, page.begin() + 8180);
             // The first eight record bytes are copied near the page end, so the column count at
             // 8184 can claim 65535 columns, whose null bitmap cannot fit.
             StoreLE16(page.data() + 8184, 0xFFFF);
         }},
        {"variable column ending before it starts", [](auto& page) { StoreLE16(page.data() + 96 + 13, 10); }},
        {"variable column ending past the slot array",
         [](auto& page) { StoreLE16(page.data() + 96 + 15, 8150); }},
        {"more variable columns than the page holds",
         [](auto& page) { StoreLE16(page.data() + 96 + 11, 5000); }},
        {"slot count filling the page", [](auto& page) { StoreLE16(page.data() + 22, 4049); }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        fixtures::Page page = RecordPage();
        damage(page);
        int damaged = 0;
        // In every case the single record is left out and at least one damaged record is counted.
        EXPECT_TRUE(PageRecords(page, &damaged).empty());
        EXPECT_GE(damaged, 1);
    }
}

TEST(PageRecords, FreedSlotsAreNoRecordsAndNoDamage) {
    fixtures::Page page = RecordPage();
    StoreLE16(page.data() + 22, 2);
    // Slot 1 at offset 0 marks a freed slot: it yields no record and, unlike offset 40, adds
    // nothing to the damage count.
    fixtures::SetSlotOffset(page, 1, 0);
    int damaged = 0;
    EXPECT_EQ(PageRecords(page, &damaged).size(), 1u);
    EXPECT_EQ(damaged, 0);
}

} // namespace
} // namespace vorthal
