// TForm1: tab IV, the combination list and the steps on it: SEARCH MORE, CHECK and CREATE MDF.
// The rules (sort, button states, the steps themselves) are the core's; the window shows them.
#include <QHeaderView>

#include <optional>
#include <set>

#include "analysis/second_search.h"
#include "app/core_dialogs.h"
#include "app/keep_alive.h"
#include "app/main_window.h"
#include "app/report_rows.h"
#include "inspection/inspection_text.h"
#include "workflow/chain_steps.h"

namespace vorthal {
namespace {

const char* const kSaveMdfTitle = "保存MDF文件,请注意别保存到原数据所在盘，防止覆盖";
const char* const kRebuiltFileLine = "已写入：";

} // namespace

void TForm1::ConnectCombinationTab() {
    connect(tabIV_.ListView4->header(), &QHeaderView::sectionClicked, this, &TForm1::ListView4ColumnClick);
    connect(tabIV_.Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(tabIV_.Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(tabIV_.Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

// The rows and button states the core left: only on the interface thread, never while a run
// writes them.
void TForm1::ShowCombinationList() {
    const CombinationList& list = session_->analysis.combination;
    std::vector<ReportRow> rows;
    rows.reserve(list.rows.size());
    for (const CombinationRow& row : list.rows)
        rows.push_back(CombinationReportRow(row));
    tabIV_.combinationModel->SetRows(std::move(rows));
    tabIV_.Button6->setEnabled(list.searchMoreEnabled);
    tabIV_.Button5->setEnabled(list.checkEnabled);
    tabIV_.Button2->setEnabled(list.buildEnabled);
}

// Sorting moves the rows that an analysis or a step on the interface thread is working on;
// while only a scan runs it is harmless.
void TForm1::ListView4ColumnClick(int column) {
    if ((AnalysisActive() || InterfaceWorkActive()) && RefuseWhileBusy())
        return;
    vorthal::ListView4ColumnClick(session_->analysis.combination, session_->analysis.fragmentSortColumn,
                                  column);
    ShowCombinationList();
}

void TForm1::Button6Click() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    // Each pass disables the three buttons until the search ends.
    for (QPushButton* button : {tabIV_.Button6, tabIV_.Button5, tabIV_.Button2})
        button->setEnabled(false);
    ChainPageReader pages(*session_, session_->ContentFileMode());
    KeepAliveReader reader(pages.Reader());
    const SplitGrids grids = RepairGrids();
    SecondSearch(session_->analysis, AnalysisInputs(reader, nullptr, grids));
    ShowCombinationList();
}

void TForm1::Button5Click() {
    if (RefuseWhileBusy())
        return;
    CheckCombinationList(session_->analysis, observer_);
}

void TForm1::Button2Click() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    ChainPageReader pages(*session_, session_->ContentFileMode());
    KeepAliveReader reader(pages.Reader());
    KeepAliveObserver observer(observer_);
    const SplitGrids grids = RepairGrids();
    // The free space is searched for tails on the source only, as the command line does.
    std::optional<FreeSpaceScope> freeSpace;
    if (!session_->ContentFileMode())
        freeSpace = session_->TailSearchScope(observer);
    const ChainBuildInputs inputs{session_->fragments, grids, session_->ContentFileMode(),
                                  freeSpace ? &*freeSpace : nullptr};
    const MdfBuildResult result = BuildCombinationList(session_->analysis, reader, inputs, observer,
                                                       SaveDialogFor(dialogs_, kSaveMdfTitle));
    ShowBuildOutcome(result);
}

// Where the file went and which tables lost pages, read back from the file as written.
void TForm1::ShowBuildOutcome(const MdfBuildResult& result) {
    if (!result.Succeeded())
        return;
    AppendLog(LogPane::Assembly, kRebuiltFileLine + QString::fromStdString(result.outputPath));
    const std::set<std::int32_t> unreadable(result.unreadablePages.begin(), result.unreadablePages.end());
    for (const std::string& line : LostTablesLinesOfFile(result.outputPath, unreadable))
        AppendLog(LogPane::Assembly, QString::fromStdString(line));
}

} // namespace vorthal
