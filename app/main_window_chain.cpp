// TForm1: tab IV, the combination list and the steps on it: SEARCH MORE, CHECK and CREATE MDF.
// The rules (sort, button states, the steps themselves) are the core's; the window shows them.
#include <QHeaderView>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/record_placement.h"
#include "app/core_dialogs.h"
#include "app/keep_alive.h"
#include "app/main_window.h"
#include "app/report_rows.h"
#include "inspection/inspection_text.h"
#include "workflow/chain_steps.h"
#include "workflow/recovery_lines.h"

namespace vorthal {
namespace {

const char* const kSaveMdfTitle = "保存MDF文件,请注意别保存到原数据所在盘，防止覆盖";
const char* const kRebuiltFileLine = "已写入：";

// The record of `records` that puts the row's first page where the row lies; nullptr when none.
const FileSystemRecord* ConfirmingRecord(const std::vector<FileSystemRecord>& records,
                                         const CombinationRow& row) {
    for (const FileSystemRecord& record : records)
        if (RecordPlacesPageAt(record, row.beginPage, row.startSector))
            return &record;
    return nullptr;
}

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
    const std::vector<FileSystemRecord> noRecords;
    const std::vector<FileSystemRecord>& records = chain_ ? chain_->records : noRecords;
    for (const CombinationRow& row : list.rows)
        rows.push_back(CombinationReportRow(row, ConfirmingRecord(records, row)));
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
    KeepAliveReader reader(*session_);
    SearchMoreForDatabaseFile(StepInputs(reader, observer_), ChainRow(), session_->analysis,
                              chain_ ? chain_->Disk() : nullptr);
    ShowCombinationList();
}

void TForm1::Button5Click() {
    if (RefuseWhileBusy())
        return;
    CheckCombinationList(session_->analysis, observer_);
}

// The build writes and syncs a file as large as the database and reads it back: on a thread of its
// own, so that the window goes on handling events throughout. Only the save dialog and the reports
// reach the interface thread.
void TForm1::Button2Click() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    const ChooseOutputPath saveDialog = SaveDialogFor(dialogs_, kSaveMdfTitle);
    const ChooseOutputPath chooseOutputPath = [this, &saveDialog](const std::string& proposedName) {
        std::optional<std::string> path;
        CallOnThreadOf(*this, [&] { path = saveDialog(proposedName); });
        return path;
    };
    FileRecovery result;
    std::vector<std::string> outcome;
    RunOffInterfaceThread([&] {
        result = BuildChain(chooseOutputPath);
        outcome = BuildOutcomeLines(result.build);
    });
    if (result.build.Succeeded()) {
        std::vector<std::string> lines =
            result.record ? RecordUseLines(*result.record) : std::vector<std::string>{};
        for (std::string& line : ChainDoubtLines())
            lines.push_back(std::move(line));
        for (const std::string& line : lines)
            AppendLog(LogPane::Assembly, QString::fromStdString(line));
    }
    for (const std::string& line : outcome)
        AppendLog(LogPane::Assembly, QString::fromStdString(line));
    // The record's pages could not be laid over a file that was written: it holds the pages'
    // rebuild only, which the operator must know before taking it.
    if (result.build.Succeeded() && !result.Succeeded())
        dialogs_.ShowMessage(kDefaultMessageTitle, QString::fromStdString(result.failure),
                             MessageIcon::Error);
}

// Off the interface thread: the build, and for an automatic chain the record's pages over it.
FileRecovery TForm1::BuildChain(const ChooseOutputPath& chooseOutputPath) {
    const ChainChoices choices = chain_ ? chain_->choices : ChainChoices::kOperator;
    return BuildDatabaseFile(StepInputs(*session_, observer_), ChainRow(), session_->analysis, choices,
                             chooseOutputPath);
}

// The row the chain was analysed from; before any analysis, a row no record begins at and no
// other file is known for.
DatabaseFileRow TForm1::ChainRow() const {
    if (chain_)
        return chain_->row;
    DatabaseFileRow none;
    none.startSector = -1;
    return none;
}

// What Memo3 says once the build is over, after the builder's own lines: where the file went and
// which tables lost pages, read back from the file as written. Off the interface thread.
std::vector<std::string> TForm1::BuildOutcomeLines(const MdfBuildResult& result) {
    if (!result.Succeeded())
        return {};
    std::vector<std::string> lines{kRebuiltFileLine + result.outputPath};
    const std::set<std::int32_t> unreadable(result.unreadablePages.begin(), result.unreadablePages.end());
    // The window has no inspect command to refer to: the catalogue's problems are listed here.
    for (std::string& line : LostTablesLinesOfFile(result.outputPath, unreadable, CatalogueProblems::kList))
        lines.push_back(std::move(line));
    return lines;
}

} // namespace vorthal
