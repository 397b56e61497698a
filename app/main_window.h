// The main window TForm1: four tabs that follow the recovery workflow, the main menu, the progress
// gauge, the status bar and the logs of the tabs. Each tab is built by its own builder; this class
// holds the controls, the core's Session for the window's whole life, and the handlers. They are
// implemented by concern: the shell here, runs in main_window_runs.cpp, the data-source menu in
// main_window_source.cpp, the fragment list and its files in main_window_fragments.cpp, the
// extraction entries of its menu in main_window_extraction.cpp, the analysis of tab III in
// main_window_analysis.cpp and the steps of tab IV in main_window_chain.cpp.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QTabWidget>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/database_catalogue.h"
#include "app/combination_tab.h"
#include "app/data_source_tab.h"
#include "app/dialogs.h"
#include "app/file_catalogue_tab.h"
#include "app/fragment_list_tab.h"
#include "app/my_thread.h"
#include "app/scan_checkpoints.h"
#include "app/scan_window_observer.h"
#include "app/user_choose_dialog.h"
#include "app/window_observer.h"
#include "assembly/mdf_builder.h"
#include "base/observer.h"
#include "disk/data_source_menu.h"
#include "disk/device_platform.h"
#include "workflow/recover.h"
#include "workflow/session.h"

namespace vorthal {

class AboutWindow;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    // The area below the main menu: tabs, gauge and status bar.
    static constexpr int kClientWidth = 995;
    static constexpr int kClientHeight = 615;
    static constexpr int kDatabaseFilesTab = 2;
    static constexpr int kCombinationTab = 3;

    // The platform gives the drives and volumes of the data-source menu and opens every source.
    TForm1(Dialogs& dialogs, std::unique_ptr<DevicePlatform> platform);
    // Stops a scan and waits for every run before the session goes.
    ~TForm1() override;

    DataSourceTab& TabI() { return tabI_; }
    FragmentListTab& TabII() { return tabII_; }
    FileCatalogueTab& TabIII() { return tabIII_; }
    CombinationTab& TabIV() { return tabIV_; }

    // The window's side of what runs report: log lines, the gauge (0 to 100) and the status panel.
    void AppendLog(LogPane pane, const QString& line);
    void ClearLog(LogPane pane);
    void SetGauge(int percent);
    void SetStatus(const QString& text);

    // Makes `index` the active tab as program code does; unlike a switch by the operator this does
    // not run PageControl1Change.
    void ShowTabFromProgram(int index);

    // The database file number that page recognition requires; set when SCAN is clicked and when
    // a scan info file is opened.
    std::uint16_t TargetFileNumber() const { return targetFileNumber_; }
    // The recovery's state. Only the interface thread may touch it while no run is active.
    Session& CoreSession() { return *session_; }
    // FragmentSortColumn: the column header of the fragment list or the combination list clicked
    // last (0: row numbers). The analysis state keeps it, for both lists.
    int FragmentSortColumn() const { return session_->analysis.fragmentSortColumn; }
    // The successor dialog of the latest analysis; none before the first.
    Tfrmuserchoose* SuccessorDialog() const { return chooser_; }
    // A worker exists: running, or waiting for the run semaphore.
    bool RunActive() const { return activeRuns_ > 0; }
    // Long work started from the window's controls is in progress (see keep_alive.h).
    bool InterfaceWorkActive() const { return interfaceWork_ > 0; }
    bool Busy() const { return RunActive() || InterfaceWorkActive(); }
    // An analysis was started on the worker and has not handed its chain back yet, or a run is
    // writing the page map.
    bool AnalysisActive() const { return analysisOnWorker_ || session_->analysis.analysisRunning; }

  signals:
    // The operator made tab III the active tab: its list of database files is to be rebuilt.
    void DatabaseFileListRequested();
    // The last active run has ended and its rows are shown.
    void RunsFinished();
    // The operator closed the window during interface-thread work; it closes once that ends.
    void CloseRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // Held for the whole of long work on the interface thread: Busy() is true meanwhile, and a
    // close asked for meanwhile is carried out when the last such work ends.
    class InterfaceWork {
      public:
        explicit InterfaceWork(TForm1& form) : form_(form) { ++form_.interfaceWork_; }
        ~InterfaceWork();
        InterfaceWork(const InterfaceWork&) = delete;
        InterfaceWork& operator=(const InterfaceWork&) = delete;

      private:
        TForm1& form_;
    };

    void BuildMainMenu();
    QWidget* BuildCentralArea();
    void BuildStatusBar();
    QPlainTextEdit* Memo(LogPane pane) const;

    void PageControl1Change(int index);
    void Label7Click();
    void CheckBox1Click(bool checked);
    void ShowAboutWindow();

    // Runs (main_window_runs.cpp).
    void btnscanClick();
    void N2Click();
    void btnstopClick();
    std::optional<ScanOptions> ReadScanOptions();
    bool ScanRangeAccepted(std::int64_t begin, std::int64_t end, std::int64_t step);
    void DisableScanOptions();
    void StartScan(const CheckpointedScan& scan);
    void ShowScanOptions(const ScanOptions& options);
    void StartRun(const char* runMode, RunWork work);
    void RunFinished(TMyThread* worker);
    void ScanOnWorker(const CheckpointedScan& scan);
    void ShowQueuedFragmentRows();
    // True, after saying why, while a run or interface-thread work is active: "分析尚未结束"
    // while an analysis or second search writes the page map, "尚未扫描结束" otherwise.
    bool RefuseWhileBusy();
    void WaitForRuns();

    // The data-source menu (main_window_source.cpp).
    void BuildSourceMenuEntries();
    void ShowSourceMenu(QPoint at);
    void N7Click();
    void ChooseDriveItem(std::size_t item);
    void ChooseVolumeItem(std::size_t item);
    void ShowSourceControls();

    // The fragment list and its files (main_window_fragments.cpp).
    void ConnectFragmentListTab();
    void FillFragmentView();
    void ListView2ColumnClick(int column);
    void edtfilterClick();
    void N12Click();
    void N13Click();
    void btnsaveClick();
    void Button3Click();
    void OpenScanCheckpoint(const QString& path);
    void OpenContentFileOfScan();
    // The ticked rows of the fragment list, in view order.
    std::vector<FragmentNumbers> TickedFragmentRows() const;

    // The extraction entries of the fragment list's menu (main_window_extraction.cpp).
    void ConnectExtractionEntries();
    void N9Click();
    void N16Click();
    void N17Click();
    void N18Click();

    // Tab III: the database files and the analysis (main_window_analysis.cpp).
    void ConnectAnalysisTab();
    void ListDatabaseFiles();
    void Button1Click();
    std::optional<DatabaseFileRow> SelectedDatabaseFile() const;
    // The inputs of every step on the chain, read through `reader`, as the command line's
    // recovery takes them.
    RecoverInputs StepInputs(FragmentSectorReader& reader, Observer& observer);
    void AnalyseOnWorker(const std::vector<DatabaseFileRow>& rows);
    void AnalyseOnInterfaceThread();
    void AnalysisFinished();
    // Where the chain took one of fragments nothing told apart, and what other files take too.
    std::vector<std::string> ChainDoubtLines() const;

    // Tab IV: the combination list and its steps (main_window_chain.cpp).
    void ConnectCombinationTab();
    void ShowCombinationList();
    void ListView4ColumnClick(int column);
    void Button6Click();
    void Button5Click();
    void Button2Click();
    FileRecovery BuildChain(const ChooseOutputPath& chooseOutputPath);
    static std::vector<std::string> BuildOutcomeLines(const MdfBuildResult& result);
    DatabaseFileRow ChainRow() const;

    Dialogs& dialogs_;
    DevicePlatform& platform_;
    std::unique_ptr<Session> session_;
    WindowScanCheckpoints scanCheckpoints_{WindowScanCheckpoints::DefaultFolder()};
    WindowObserver observer_;
    DataSourceMenu sourceMenu_;
    DataSourceTab tabI_{};
    FragmentListTab tabII_{};
    FileCatalogueTab tabIII_{};
    CombinationTab tabIV_{};
    QTabWidget* PageControl1 = nullptr;
    QProgressBar* g1 = nullptr;
    QLabel* statusPanel_ = nullptr;
    QPointer<AboutWindow> about_;
    QPointer<Tfrmuserchoose> chooser_;
    // The rows ListView3 shows, for the analysis of the selected one.
    std::vector<DatabaseFileRow> databaseFileRows_;
    // The database file the chain of tab IV was analysed from and what decided it: SEARCH MORE
    // and CREATE MDF go on with the same.
    struct ChainOrigin {
        DatabaseFileRow row;
        ChainChoices choices = ChainChoices::kAutomatic;
        // What the other database files on the disk take: automatic mode with several files.
        std::optional<DatabaseFilesOnDisk> disk;
        // The records that begin where the row's page 0 lies, as the analysis found them (a
        // scan may add to the session's meanwhile): they mark the rows of ListView4 they confirm.
        std::vector<FileSystemRecord> records;
        // What the steps on this chain read of the fragments (the study, the analysis, SEARCH
        // MORE), kept for the next step; it forgets everything when the source changes.
        std::unique_ptr<EvidenceCache> evidence = std::make_unique<EvidenceCache>();
        const DatabaseFilesOnDisk* Disk() const { return disk ? &*disk : nullptr; }
    };
    std::optional<ChainOrigin> chain_;

    bool switchingTabFromProgram_ = false;
    std::uint16_t targetFileNumber_ = 1;

    QSemaphore runSemaphore_{1};
    int activeRuns_ = 0;
    int interfaceWork_ = 0;
    bool analysisOnWorker_ = false;
    bool closeRequested_ = false;
    FragmentRowQueue fragmentRows_;
    // Takes the rows a scan queued while it runs.
    QTimer* rowTimer_ = nullptr;
};

} // namespace vorthal
