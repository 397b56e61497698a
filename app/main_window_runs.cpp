// TForm1: starting, stopping and ending runs on the worker thread, and the close rule.
#include <QCloseEvent>
#include <QEventLoop>

#include "app/main_window.h"
#include "app/number_edits.h"

namespace vorthal {
namespace {

inline constexpr const char* kNoSourceMessage = "请选择数据源！";
inline constexpr const char* kRunActiveMessage = "尚未扫描结束";
inline constexpr const char* kNegativeBeginMessage = "扫描设置无效：开始扇区不能为负数";
inline constexpr const char* kStepBelowOneMessage = "扫描设置无效：每簇扇区数至少为1";
inline constexpr const char* kBeginNotBeforeEndMessage = "扫描设置无效：开始扇区必须小于结束扇区(%1)";
inline constexpr const char* kBeginBeyondSourceMessage = "扫描设置无效：开始扇区超出数据源的末尾(末扇区%1)";

} // namespace

void TForm1::btnscanClick() {
    const std::optional<std::int32_t> fileNumber = ReadInt32Edit(*tabI_.Edit2, dialogs_);
    if (!fileNumber)
        return;
    targetFileNumber_ = static_cast<std::uint16_t>(*fileNumber); // its low 16 bits
    N2Click();
}

void TForm1::N2Click() {
    // A scan appends to the list that work on the interface thread is reading. (Behind a worker
    // the scan waits for the run semaphore instead.)
    if (InterfaceWorkActive()) {
        RefuseWhileBusy();
        return;
    }
    if (!session_->dataSource.sourceChosen) {
        dialogs_.ShowMessage(kDefaultMessageTitle, kNoSourceMessage, MessageIcon::Warning);
        tabI_.edtDataStr->setFocus();
        return;
    }
    // The options are read here, on the interface thread, so that a field that is no number is
    // said before anything starts.
    const std::optional<ScanOptions> options = ReadScanOptions();
    if (!options)
        return;
    StartScan(scanCheckpoints_.NewScan(*options));
}

void TForm1::StartScan(const CheckpointedScan& scan) {
    // Passing tabs III and II lays them out before the scan fills them; the window ends on tab I.
    ShowTabFromProgram(2);
    ShowTabFromProgram(1);
    ShowTabFromProgram(0);
    // Later scans are started from the menu, whose entry stays enabled.
    tabI_.btnscan->setEnabled(false);
    DisableScanOptions();
    session_->scanStopped = false;
    RunWork work;
    work.scan = [this, scan] { ScanOnWorker(scan); };
    StartRun(kScanRunMode, std::move(work));
}

std::optional<ScanOptions> TForm1::ReadScanOptions() {
    ScanOptions options;
    const std::optional<std::int64_t> end = ReadInt64Edit(*tabI_.edtend, dialogs_);
    const std::optional<std::int64_t> begin = end ? ReadInt64Edit(*tabI_.edtbegin, dialogs_) : std::nullopt;
    const std::optional<std::int64_t> step = begin ? ReadInt64Edit(*tabI_.edtsecs, dialogs_) : std::nullopt;
    if (!step || !ScanRangeAccepted(*begin, *end, *step))
        return std::nullopt;
    options.beginSector = *begin;
    options.endSector = *end;
    options.step = *step;
    options.freeSpaceOnly = tabI_.chkfreespace->isChecked();
    options.limitBeginPage = tabI_.CheckBox1->isChecked();
    if (options.limitBeginPage) {
        const std::optional<std::int64_t> maxBeginPage = ReadInt64Edit(*tabI_.edtmaxpageid, dialogs_);
        if (!maxBeginPage)
            return std::nullopt;
        options.maxBeginPage = *maxBeginPage;
    }
    options.targetFileNumber = targetFileNumber_;
    return options;
}

// A range that cannot be scanned is refused before the run, naming the field to correct: a run
// over it would only fail at its first read and leave the window waiting for STOP.
bool TForm1::ScanRangeAccepted(std::int64_t begin, std::int64_t end, std::int64_t step) {
    const auto refuse = [this](QLineEdit* field, const QString& message) {
        dialogs_.ShowMessage(kDefaultMessageTitle, message, MessageIcon::Warning);
        field->setFocus();
        return false;
    };
    if (begin < 0)
        return refuse(tabI_.edtbegin, kNegativeBeginMessage);
    if (step < 1)
        return refuse(tabI_.edtsecs, kStepBelowOneMessage);
    if (begin >= end)
        return refuse(tabI_.edtbegin, QString(kBeginNotBeforeEndMessage).arg(end));
    // readBound is the last sector of a volume, and one past the last of any other source.
    const DataSourceState& source = session_->dataSource;
    const SectorNumber lastSector = source.isVolume ? source.readBound : source.readBound - 1;
    if (source.readBound > 0 && begin > lastSector)
        return refuse(tabI_.edtbegin, QString(kBeginBeyondSourceMessage).arg(lastSector));
    return true;
}

// The scan's options stay as they were for the whole run; choosing a source enables the
// free-space option again where it applies.
void TForm1::DisableScanOptions() {
    for (QWidget* option :
         std::initializer_list<QWidget*>{tabI_.chkfreespace, tabI_.edtbegin, tabI_.edtend, tabI_.edtsecs,
                                         tabI_.CheckBox1, tabI_.edtmaxpageid})
        option->setEnabled(false);
}

// The options of a scan continued from a checkpoint, as its fields would have given them.
void TForm1::ShowScanOptions(const ScanOptions& options) {
    tabI_.edtbegin->setText(QString::number(options.beginSector));
    tabI_.edtend->setText(QString::number(options.endSector));
    tabI_.edtsecs->setText(QString::number(options.step));
    tabI_.chkfreespace->setChecked(options.freeSpaceOnly);
    tabI_.CheckBox1->setChecked(options.limitBeginPage);
    tabI_.edtmaxpageid->setText(QString::number(options.maxBeginPage));
    tabI_.Edit2->setText(QString::number(options.targetFileNumber));
    targetFileNumber_ = options.targetFileNumber;
}

void TForm1::btnstopClick() {
    session_->scanStopped = true;
}

void TForm1::StartRun(const char* runMode, RunWork work) {
    work.failed = [this](const std::string& what) {
        observer_.ShowMessage(kDefaultMessageTitle, what, MessageIcon::Error);
    };
    auto* worker = new TMyThread(runMode, runSemaphore_, std::move(work));
    ++activeRuns_;
    rowTimer_->start();
    connect(worker, &QThread::finished, this, [this, worker] { RunFinished(worker); });
    worker->start();
}

void TForm1::RunFinished(TMyThread* worker) {
    worker->wait(); // it has left run(); only its last steps remain
    delete worker;
    ShowQueuedFragmentRows();
    if (--activeRuns_ > 0)
        return;
    rowTimer_->stop();
    emit RunsFinished();
}

// On the worker thread.
void TForm1::ScanOnWorker(const CheckpointedScan& scan) {
    ScanWindowObserver observer(observer_, fragmentRows_, [this] {
        QMetaObject::invokeMethod(this, &TForm1::ShowQueuedFragmentRows, Qt::BlockingQueuedConnection);
    });
    RunCheckpointedScan(*session_, scan, observer);
    observer.ShowQueuedRows();
}

void TForm1::ShowQueuedFragmentRows() {
    std::vector<FragmentRowEvent> events = fragmentRows_.TakeAll();
    if (!events.empty())
        tabII_.fragmentModel->Apply(events);
}

bool TForm1::RefuseWhileBusy() {
    if (AnalysisActive()) {
        dialogs_.ShowMessage(kDefaultMessageTitle, kAnalysisStillRunning, MessageIcon::Information);
        return true;
    }
    if (!Busy())
        return false;
    dialogs_.ShowMessage(kDefaultMessageTitle, kRunActiveMessage, MessageIcon::Information);
    return true;
}

TForm1::InterfaceWork::~InterfaceWork() {
    if (--form_.interfaceWork_ == 0 && form_.closeRequested_)
        form_.close();
}

// A scan is asked to stop; an analysis cannot be stopped and is waited for. The window goes on
// carrying out what the runs report meanwhile, so a worker waiting for it cannot block the wait.
void TForm1::WaitForRuns() {
    if (!RunActive())
        return;
    session_->scanStopped = true;
    QEventLoop loop;
    connect(this, &TForm1::RunsFinished, &loop, &QEventLoop::quit);
    if (RunActive())
        loop.exec();
}

// Work on the interface thread cannot be left half done (a content file without its trailer,
// a data file without its last pages): the close waits for it.
void TForm1::closeEvent(QCloseEvent* event) {
    if (InterfaceWorkActive()) {
        closeRequested_ = true;
        event->ignore();
        emit CloseRequested();
        return;
    }
    closeRequested_ = false;
    WaitForRuns();
    QMainWindow::closeEvent(event);
}

} // namespace vorthal
