// TForm1: tab III, the database files found and the chain analysis of the one selected, on the
// worker in automatic mode or on the interface thread with the successor dialog otherwise.
#include <QScopeGuard>

#include "app/keep_alive.h"
#include "app/main_window.h"
#include "app/report_rows.h"
#include "workflow/chain_steps.h"

namespace vorthal {
namespace {

inline constexpr const char* kScanNotEndedMessage = "尚未扫描结束";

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
    std::vector<ReportRow> rows;
    rows.reserve(databaseFileRows_.size());
    for (const DatabaseFileRow& row : databaseFileRows_)
        rows.push_back(DatabaseFileReportRow(row));
    tabIII_.fileModel->SetRows(std::move(rows));
}

std::optional<SelectedFile> TForm1::SelectedDatabaseFile() const {
    const QModelIndexList selected = tabIII_.ListView3->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    const auto row = static_cast<std::size_t>(selected.first().row());
    if (row >= databaseFileRows_.size())
        return std::nullopt;
    return SelectedFile{databaseFileRows_[row].startSector, databaseFileRows_[row].sizeKb};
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
    const std::optional<SelectedFile> file = SelectedDatabaseFile();
    if (!file)
        return; // no row selected: nothing to analyse
    tabIII_.Button1->setEnabled(false);
    tabIII_.chkauto->setEnabled(false);
    if (tabIII_.chkauto->isChecked()) {
        analysisOnWorker_ = true;
        RunWork work;
        work.analysis = [this, file = *file] { AnalyseOnWorker(file); };
        StartRun(kAnalysisRunMode, std::move(work));
    } else {
        AnalyseOnInterfaceThread(*file);
    }
}

ChainInputs TForm1::AnalysisInputs(FragmentSectorReader& reader, SuccessorChooser* chooser,
                                   const SplitGrids& grids) {
    return {session_->fragments,
            session_->pageOrderIndex,
            reader,
            session_->RepairSectorsPerCluster(),
            observer_,
            chooser,
            &grids};
}

SplitGrids TForm1::RepairGrids() const {
    return session_->SplitGridsFor(session_->RepairSectorsPerCluster());
}

// On the worker thread. The window takes the chain and the buttons back however the run ends.
void TForm1::AnalyseOnWorker(SelectedFile file) {
    const auto finished = qScopeGuard(
        [this] { QMetaObject::invokeMethod(this, &TForm1::AnalysisFinished, Qt::BlockingQueuedConnection); });
    ChainPageReader pages(*session_, session_->ContentFileMode());
    const SplitGrids grids = RepairGrids();
    AnalyseChain(session_->analysis, AnalysisInputs(pages.Reader(), nullptr, grids), file);
}

// The operator chooses among competing fragments; the window stays usable meanwhile.
void TForm1::AnalyseOnInterfaceThread(SelectedFile file) {
    const InterfaceWork work(*this);
    const auto finished = qScopeGuard([this] { AnalysisFinished(); });
    ChainPageReader pages(*session_, session_->ContentFileMode());
    KeepAliveReader reader(pages.Reader());
    const SplitGrids grids = RepairGrids();
    AnalyseChain(session_->analysis, AnalysisInputs(reader, chooser_, grids), file);
}

void TForm1::AnalysisFinished() {
    analysisOnWorker_ = false;
    ShowCombinationList();
    tabIII_.Button1->setEnabled(true);
    tabIII_.chkauto->setEnabled(true);
}

} // namespace vorthal
