/*
 * Identifies each database file row by the boot page (page 9) of its first fragment and collects
 * the captions of the other rows with the same name. The texts below render both for display.
 */
#include "analysis/database_identity.h"

#include "analysis/fragment_page.h"
#include "page/page_verification.h"

namespace vorthal {
namespace {

std::optional<BootInfo> BootOfRow(const DatabaseFileRow& row, FragmentSectorReader& reader) {
    // Page 9 must fall in [beginPage, endPage); it lies at offset 9 - beginPage, so 9 for a
    // fragment starting at page 0.
    if (row.beginPage > kBootPage || row.endPage <= kBootPage)
        return std::nullopt;
    PageBuffer page;
    if (!ReadFragmentPage(reader, row.startSector, kBootPage - row.beginPage, page))
        return std::nullopt;
    // A page that does not carry number 9 is some other page, so its record is not read.
    if (PageHeader::At(page.data()).pageNumber() != kBootPage)
        return std::nullopt;
    RestoreTornBits(page);
    return ReadBootPage(page);
}

bool HasName(const DatabaseFileRow& row) {
    return row.name.find_first_not_of(' ') != std::string::npos;
}

} // namespace

std::vector<DatabaseIdentity> IdentifyDatabaseFiles(const std::vector<DatabaseFileRow>& rows,
                                                    FragmentSectorReader& reader) {
    std::vector<DatabaseIdentity> identities(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        identities[r].boot = BootOfRow(rows[r], reader);
        // A row with a blank name gets no copies, since every row matching it is blank too.
        for (const DatabaseFileRow& other : rows)
            if (other.caption != rows[r].caption && other.name == rows[r].name && HasName(other))
                identities[r].copies.push_back(other.caption);
    }
    return identities;
}

std::string DatabaseIdentityText(const DatabaseIdentity& identity) {
    if (!identity.boot)
        return "-";
    return (identity.boot->name.empty() ? std::string("(no name)") : identity.boot->name) + ", checkpoint " +
           identity.boot->checkpoint.Text();
}

std::string CopiesText(const DatabaseIdentity& identity) {
    if (identity.copies.empty())
        return "-";
    // One caption gives "copy of row 4"; several give "copy of rows 3, 7".
    std::string text = identity.copies.size() == 1 ? "copy of row " : "copy of rows ";
    for (std::size_t i = 0; i < identity.copies.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string(identity.copies[i]);
    return text;
}

} // namespace vorthal
