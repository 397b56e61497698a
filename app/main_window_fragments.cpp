// TForm1: the fragment list of tab II (sort, filter, tick tools, statistics, clipboard) and its
// two buttons that save a scan to files and open it again.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>

#include "app/keep_alive.h"
#include "app/main_window.h"
#include "app/number_edits.h"

namespace vorthal {
namespace {

// The titles and questions of the dialogs that save a scan and open it again, passed unchanged to
// the dialogs.
const char* const kSaveScanInfoTitle = "保存扫描信息,请注意别保存到原数据所在盘，防止覆盖";
const char* const kSaveContentQuestionTitle = "保存碎片内容";
const char* const kSaveContentQuestion = "已经保存了扫描信息。是否需要保存所有碎片的内容";
const char* const kSaveContentTitle = "保存所有碎片的内容,请注意别保存到原数据所在盘，防止覆盖";
// The name the content file's save dialog offers; the scan info dialog is given an empty QString
// and offers none.
const char* const kProposedContentName = "spcontent";
const char* const kOpenScanInfoTitle = "打开扫描信息文件";
const char* const kOpenContentQuestionTitle = "打开碎片内容";
const char* const kOpenContentQuestion = "已经打开了扫描信息。是否需要打开所有碎片的内容文件";
const char* const kOpenContentTitle = "打开碎片内容文件";
// The cluster size taken when edtsecs holds no number as a scan info file is opened.
constexpr std::int64_t kDefaultSectorsPerCluster = 8;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Goes through UTF-16 so that a file name with non-ASCII characters reaches std::filesystem::path
// whole.
std::filesystem::path PathOf(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

// The three tick tools go straight to the model, with no busy check; every other entry goes
// through a handler of the window.
void TForm1::ConnectFragmentListTab() {
    FragmentTableModel* model = tabII_.fragmentModel;
    connect(tabII_.ListView2->header(), &QHeaderView::sectionClicked, this, &TForm1::ListView2ColumnClick);
    connect(tabII_.edtfilter, &QPushButton::clicked, this, &TForm1::edtfilterClick);
    connect(tabII_.N10, &QAction::triggered, model, &FragmentTableModel::TickAll);
    connect(tabII_.N14, &QAction::triggered, model, &FragmentTableModel::ClearTicks);
    connect(tabII_.N15, &QAction::triggered, model, &FragmentTableModel::InvertTicks);
    connect(tabII_.N12, &QAction::triggered, this, &TForm1::N12Click);
    connect(tabII_.N13, &QAction::triggered, this, &TForm1::N13Click);
    connect(tabII_.btnsave, &QPushButton::clicked, this, &TForm1::btnsaveClick);
    connect(tabII_.Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
}

// Rebuilds the view from the session's list; it is called after a filter, after a scan info file
// is opened and before a checkpointed scan resumes.
void TForm1::FillFragmentView() {
    tabII_.fragmentModel->Fill(session_->fragments);
}

// While a scan runs (and no stop was asked for) the order stays as it is.
void TForm1::ListView2ColumnClick(int column) {
    // A scan is running: the click is ignored, and the sort column is not recorded either.
    if (!session_->scanStopped)
        return;
    // Kept in the analysis state before sorting, so the combination list sorts by the same column.
    session_->analysis.fragmentSortColumn = column;
    tabII_.fragmentModel->SortByColumn(column);
}

void TForm1::edtfilterClick() {
    FragmentFilter filter;
    // The radio buttons are tested in the order rb3, rb1, rb2; with none checked nothing changes.
    if (tabII_.rb3->isChecked()) {
        filter.kind = FragmentFilter::Kind::kShowAll;
    } else if (tabII_.rb1->isChecked()) {
        const std::optional<std::int32_t> low = ReadInt32Edit(*tabII_.Edit1, dialogs_);
        // The upper bound is read only when the lower one was, so the single check below covers a
        // failure of either edit.
        const std::optional<std::int32_t> high =
            low ? ReadInt32Edit(*tabII_.edtendid, dialogs_) : std::nullopt;
        if (!high)
            return;
        // The fields are kind, low, high, page: Edit1 = 100 and edtendid = 200 give
        // {kBeginPageRange, 100, 200, 0}.
        filter = {FragmentFilter::Kind::kBeginPageRange, *low, *high, 0};
    } else if (tabII_.rb2->isChecked()) {
        const std::optional<std::int32_t> page = ReadInt32Edit(*tabII_.edtpgid, dialogs_);
        if (!page)
            return;
        filter = {FragmentFilter::Kind::kContainsPage, 0, 0, *page};
    } else {
        return;
    }
    // The flags are the worker's FragmentList's: not while it appends.
    if (RefuseWhileBusy())
        return;
    // The filter marks the session's list itself, and the view is then refilled from it.
    ApplyFragmentFilter(session_->fragments, filter);
    FillFragmentView();
}

void TForm1::N12Click() {
    // Only reads the view model, so it needs no busy check.
    const TickStatistics statistics = tabII_.fragmentModel->Rows().Statistics();
    dialogs_.ShowMessage(kDefaultMessageTitle, Text(StatisticsMessage(statistics)), MessageIcon::Information);
}

void TForm1::N13Click() {
    const QModelIndexList selected = tabII_.ListView2->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Only the first selected row is copied; trimmed() strips the whitespace around the cell text.
    const auto row = static_cast<std::size_t>(selected.first().row());
    const std::string start = tabII_.fragmentModel->Rows().CellText(row, kColumnStartSector);
    QGuiApplication::clipboard()->setText(Text(start).trimmed());
}

void TForm1::btnsaveClick() {
    if (RefuseWhileBusy())
        return;
    // Cancelled: nothing was saved, and the question below would say it was.
    const QString infoPath = dialogs_.GetSaveFileName(kSaveScanInfoTitle, QString());
    if (infoPath.isEmpty())
        return;
    // An error means nothing further is asked; on success the content file is offered.
    if (const std::optional<ScanInfoError> error = session_->SaveScanInfo(PathOf(infoPath))) {
        dialogs_.ShowMessage(kDefaultMessageTitle, Text(error->Describe()), MessageIcon::Error);
        return;
    }
    if (!dialogs_.Ask(kSaveContentQuestionTitle, kSaveContentQuestion))
        return;
    const QString contentPath = dialogs_.GetSaveFileName(kSaveContentTitle, kProposedContentName);
    if (contentPath.isEmpty())
        return;
    // Busy only for the content save, the long part of the operation.
    const InterfaceWork work(*this);
    KeepAliveObserver keepAlive(observer_);
    session_->SaveContentFile(PathOf(contentPath), keepAlive); // it says success or what failed
}

void TForm1::Button3Click() {
    if (RefuseWhileBusy())
        return;
    // Both switches leave tab index 1 active, and neither runs PageControl1Change, so the database
    // file list is not rebuilt.
    ShowTabFromProgram(2);
    ShowTabFromProgram(1);
    const QString infoPath = dialogs_.GetOpenFileName(kOpenScanInfoTitle, kAnyFileFilter);
    // A checkpoint resumes its scan, so the file number, the cluster size and the content question
    // are all skipped.
    if (!infoPath.isEmpty() && IsScanCheckpoint(PathOf(infoPath))) {
        OpenScanCheckpoint(infoPath);
        return;
    }
    // A cancelled dialog takes the else branch: the page order index is rebuilt from the current
    // list, and the content question is still asked.
    if (!infoPath.isEmpty()) {
        // Read before the file is opened, so an invalid Edit2 leaves the list untouched.
        const std::optional<std::int32_t> fileNumber = ReadInt32Edit(*tabI_.Edit2, dialogs_);
        if (!fileNumber)
            return;
        // A file that cannot be read whole leaves the list as it was, and the operation ends.
        if (const std::optional<ScanInfoError> error = session_->OpenScanInfo(PathOf(infoPath))) {
            dialogs_.ShowMessage(kDefaultMessageTitle, Text(error->Describe()), MessageIcon::Error);
            return;
        }
        // The cast keeps the low 16 bits, e.g. 65537 becomes 1; the window and the session both
        // keep the value.
        targetFileNumber_ = static_cast<std::uint16_t>(*fileNumber);
        session_->targetFileNumber = targetFileNumber_;
        FillFragmentView();
        // An empty or non-numeric edtsecs gives 8 sectors per cluster.
        const std::optional<std::int64_t> secs =
            ParseInt64Text(tabI_.edtsecs->text().trimmed().toStdString());
        session_->dataSource.sectorsPerCluster = secs ? *secs : kDefaultSectorsPerCluster;
    } else {
        BuildPageOrderIndex(session_->fragments, session_->pageOrderIndex);
    }
    if (dialogs_.Ask(kOpenContentQuestionTitle, kOpenContentQuestion))
        OpenContentFileOfScan();
}

// The scan a checkpoint was kept for goes on where it stood, over the list it had found.
void TForm1::OpenScanCheckpoint(const QString& path) {
    // Open gives either the scan to resume or the reason it could not be opened.
    const std::variant<CheckpointedScan, std::string> opened = scanCheckpoints_.Open(PathOf(path), *session_);
    if (const std::string* why = std::get_if<std::string>(&opened)) {
        dialogs_.ShowMessage(kDefaultMessageTitle, Text(*why), MessageIcon::Error);
        return;
    }
    const CheckpointedScan& scan = std::get<CheckpointedScan>(opened);
    // The list the checkpoint found is shown, and its options are put back into the controls,
    // before the scan goes on.
    FillFragmentView();
    ShowScanOptions(scan.options);
    StartScan(scan);
}

void TForm1::OpenContentFileOfScan() {
    const QString contentPath = dialogs_.GetOpenFileName(kOpenContentTitle, kAnyFileFilter);
    if (contentPath.isEmpty())
        return;
    if (const std::optional<std::string> error = session_->OpenContentFile(PathOf(contentPath))) {
        dialogs_.ShowMessage(kDefaultMessageTitle, Text(std::string(kCannotOpenFileMessage) + "\n" + *error),
                             MessageIcon::Error);
        return;
    }
    // The saved cluster size is taken only where the operator gave none.
    if (tabI_.edtsecs->text().trimmed().isEmpty()) {
        // Taken only when edtsecs is empty; text that is not a number keeps the current cluster
        // size.
        session_->dataSource.sectorsPerCluster = session_->contentFile.SavedSectorsPerCluster();
        tabI_.edtsecs->setText(QString::number(session_->contentFile.SavedSectorsPerCluster()));
    }
}

// Follows the view order, so after a sort or a filter the extraction entries see the rows as
// shown.
std::vector<FragmentNumbers> TForm1::TickedFragmentRows() const {
    const FragmentViewModel& rows = tabII_.fragmentModel->Rows();
    std::vector<FragmentNumbers> ticked;
    for (std::size_t position = 0; position < rows.RowCount(); ++position) {
        if (rows.Row(position).ticked)
            ticked.push_back(rows.Row(position).Numbers());
    }
    return ticked;
}

} // namespace vorthal
