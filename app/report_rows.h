// The core's rows as the window's report lists show them: one text per column, in the column
// order of each list.
#pragma once

#include <cstddef>

#include "analysis/combination_list.h"
#include "analysis/database_catalogue.h"
#include "app/report_table_model.h"
#include "scan/fragment_line.h"

namespace vorthal {

// ListView3: 序号, 文件名, 碎片大小(KB), 开始页面号, 结束页面号, 开始扇区, 结束扇区.
ReportRow DatabaseFileReportRow(const DatabaseFileRow& row);
// ListView4: 序号, 碎片大小(KB), 起始页面号, 结束页面号, 备注, 开始扇区, 结束扇区.
ReportRow CombinationReportRow(const CombinationRow& row);
// The successor dialog: the 1-based line number, 碎片大小(KB), 开始页面号, 结束页面号, 开始扇区,
// 结束扇区.
ReportRow SuccessorReportRow(std::size_t line, const FragmentNumbers& numbers);

} // namespace vorthal
