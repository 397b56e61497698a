/*
 * Builds tab IV in bold: a single-selection report view with clickable headers over the
 * combination rows, a row of three buttons, and the Memo3 log beneath it. The widgets are returned
 * in a CombinationTab and parented to the page.
 */
#include "app/combination_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "app/log_memo.h"
#include "app/named_widget.h"
#include "app/report_view.h"

namespace vorthal {

CombinationTab BuildCombinationTab(QWidget* parent) {
    CombinationTab tab{};
    tab.TabSheet4 = MakeNamed<QWidget>("TabSheet4", parent);
    QWidget* page = tab.TabSheet4;
    QFont bold = page->font();
    bold.setBold(true);
    page->setFont(bold);

    const std::vector<ReportColumn> columns = {
        {"序号", 100}, {"碎片大小(KB)", 100}, {"起始页面号", 100}, {"结束页面号", 100},
        {"备注", 800}, {"开始扇区", 0},       {"结束扇区", 0}};
    tab.combinationModel = new ReportTableModel(ReportCaptions(columns), {}, page);
    tab.ListView4 = MakeReportView("ListView4", columns, page, tab.combinationModel);
    tab.ListView4->setSelectionMode(QAbstractItemView::SingleSelection);
    tab.ListView4->header()->setSectionsClickable(true);
    tab.Button6 = MakeNamed<QPushButton>("Button6", "查找遗漏碎片(SEARCH MORE)", page);
    tab.Button5 = MakeNamed<QPushButton>("Button5", "检查遗漏页(CHECK)", page);
    // Only SEARCH MORE is usable on a new tab; CHECK and CREATE MDF start disabled.
    tab.Button5->setEnabled(false);
    tab.Button2 = MakeNamed<QPushButton>("Button2", "组合MDF(CREATE MDF)", page);
    tab.Button2->setEnabled(false);
    tab.Memo3 = MakeLogMemo("Memo3", page);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(tab.Button6);
    buttons->addWidget(tab.Button5);
    buttons->addWidget(tab.Button2);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(page);
    // The list and the log share the spare height 3 to 2, while the buttons keep their own height.
    layout->addWidget(tab.ListView4, 3);
    layout->addLayout(buttons);
    layout->addWidget(tab.Memo3, 2);
    return tab;
}

} // namespace vorthal
