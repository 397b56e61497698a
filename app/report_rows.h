// The core's rows as the window's report lists show them: one text per column, in the column
// order of each list.
#pragma once

#include <cstddef>

#include "analysis/combination_list.h"
#include "analysis/database_catalogue.h"
#include "analysis/database_identity.h"
#include "app/report_table_model.h"
#include "disk/file_system_record.h"
#include "scan/fragment_line.h"

namespace vorthal {

// ListView3: 序号, 文件名, 碎片大小(KB), 开始页面号, 结束页面号, 开始扇区, 结束扇区, then which
// database the row is and of which rows it is a copy.
ReportRow DatabaseFileReportRow(const DatabaseFileRow& row, const DatabaseIdentity& identity);
// ListView4: 序号, 碎片大小(KB), 起始页面号, 结束页面号, 备注, 开始扇区, 结束扇区; marked when
// `confirmingRecord` (nullptr: none) puts the fragment where it lies.
ReportRow CombinationReportRow(const CombinationRow& row, const FileSystemRecord* confirmingRecord);
// The successor dialog: the 1-based line number, 碎片大小(KB), 开始页面号, 结束页面号, 开始扇区,
// 结束扇区.
ReportRow SuccessorReportRow(std::size_t line, const FragmentNumbers& numbers);

} // namespace vorthal
