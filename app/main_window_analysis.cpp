// TForm1: tab III, the database files found and the chain analysis of the one selected, on the
// worker in automatic mode or on the interface thread with the successor dialog otherwise.
#include <QScopeGuard>

#include "analysis/database_identity.h"
#include "analysis/record_placement.h"
#include "app/keep_alive.h"
#include "app/main_window.h"
#include "app/report_rows.h"
#include "workflow/recovery_lines.h"

namespace vorthal {
namespace {

inline constexpr const char* kScanNotEndedMessage = "尚未扫描结束";

std::vector<FileSystemRecord> CopiesOf(const std::vector<const FileSystemRecord*>& records) {
    std::vector<FileSystemRecord> copies;
    copies.reserve(records.size());
    for (const FileSystemRecord* record : records)
        copies.push_back(*record);
    return copies;
}

} // namespace

void TForm1::ConnectAnalysisTab() {
    connect(this, &TForm1::DatabaseFileListRequested, this, &TForm1::ListDatabaseFiles);
    connect(tabIII_.Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

// The list is read from the FragmentList, and in content-file mode names are read again from
// the fragments: neither while a run may change them or read the source.
void TForm1::ListDatabaseFiles() {
    if (RefuseWhileBusy())
        return;
    const InterfaceWork work(*this);
    KeepAliveReader reader(*session_);
    databaseFileRows_ =
        vorthal::ListDatabaseFiles(session_->fragments, session_->ContentFileMode(), reader, observer_);
    const std::vector<DatabaseIdentity> identities = IdentifyDatabaseFiles(databaseFileRows_, reader);
    std::vector<ReportRow> rows;
    rows.reserve(databaseFileRows_.size());
    for (std::size_t r = 0; r < databaseFileRows_.size(); ++r)
        rows.push_back(DatabaseFileReportRow(databaseFileRows_[r], identities[r]));
    tabIII_.fileModel->SetRows(std::move(rows));
}

std::optional<DatabaseFileRow> TForm1::SelectedDatabaseFile() const {
    const QModelIndexList selected = tabIII_.ListView3->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    const auto row = static_cast<std::size_t>(selected.first().row());
    if (row >= databaseFileRows_.size())
        return std::nullopt;
    return databaseFileRows_[row];
}

void TForm1::Button1Click() {
    if (!session_->scanStopped) {
        dialogs_.ShowMessage(kDefaultMessageTitle, kScanNotEndedMessage, MessageIcon::Information);
        return;
    }
    // The analysis reads the list and writes the chain: not under another run.
    if (RefuseWhileBusy())
        return;
    ShowTabFromProgram(kCombinationTab);
    ShowTabFromProgram(kDatabaseFilesTab);
    // Each analysis has a dialog of its own for the operator's choices.
    delete chooser_;
    chooser_ = new Tfrmuserchoose(
        {session_->fragments, session_->pageOrderIndex, *session_, observer_, dialogs_}, this);
    connect(this, &TForm1::CloseRequested, chooser_, &Tfrmuserchoose::Abandon);
    const std::optional<DatabaseFileRow> file = SelectedDatabaseFile();
    if (!file)
        return; // no row selected: nothing to analyse
    tabIII_.Button1->setEnabled(false);
    tabIII_.chkauto->setEnabled(false);
    const bool automatic = tabIII_.chkauto->isChecked();
    chain_ = ChainOrigin{*file, automatic ? ChainChoices::kAutomatic : ChainChoices::kOperator, std::nullopt,
                         CopiesOf(RecordsStartingAt(session_->fileSystemRecords, file->startSector))};
    if (automatic) {
        analysisOnWorker_ = true;
        RunWork work;
        work.analysis = [this, rows = databaseFileRows_] { AnalyseOnWorker(rows); };
        StartRun(kAnalysisRunMode, std::move(work));
    } else {
        AnalyseOnInterfaceThread();
    }
}

RecoverInputs TForm1::StepInputs(FragmentSectorReader& reader, Observer& observer) {
    RecoverInputs inputs = SessionRecoverInputs(*session_, reader, observer, session_->useFileSystemRecords);
    if (chain_)
        inputs.evidence = chain_->evidence.get();
    return inputs;
}

// On the worker thread. With several database files on the disk every one of them is analysed
// first, as the command line does, so that no file takes a fragment another one takes on
// evidence. The window takes the chain and the buttons back however the run ends.
void TForm1::AnalyseOnWorker(const std::vector<DatabaseFileRow>& rows) {
    const auto finished = qScopeGuard(
        [this] { QMetaObject::invokeMethod(this, &TForm1::AnalysisFinished, Qt::BlockingQueuedConnection); });
    const RecoverInputs inputs = StepInputs(*session_, observer_);
    if (rows.size() > 1)
        chain_->disk = StudyDatabaseFiles(inputs, rows);
    AnalyseDatabaseFile(inputs, chain_->row, session_->analysis, chain_->Disk());
}

// The operator chooses among competing fragments; the window stays usable meanwhile.
void TForm1::AnalyseOnInterfaceThread() {
    const InterfaceWork work(*this);
    const auto finished = qScopeGuard([this] { AnalysisFinished(); });
    KeepAliveReader reader(*session_);
    AnalyseDatabaseFile(StepInputs(reader, observer_), chain_->row, session_->analysis, nullptr, chooser_);
}

void TForm1::AnalysisFinished() {
    analysisOnWorker_ = false;
    ShowCombinationList();
    for (const std::string& line : ChainDoubtLines())
        AppendLog(LogPane::Analysis, QString::fromStdString(line));
    tabIII_.Button1->setEnabled(true);
    tabIII_.chkauto->setEnabled(true);
}

std::vector<std::string> TForm1::ChainDoubtLines() const {
    const AnalysisState& state = session_->analysis;
    const DatabaseFilesOnDisk* disk = chain_ ? chain_->Disk() : nullptr;
    return DoubtLines(state.undecided,
                      disk != nullptr ? disk->SharedLines(chain_->row.caption, state)
                                      : std::vector<SharedLine>{},
                      state.droppedLines);
}

} // namespace vorthal
