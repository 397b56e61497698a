// vorthal-window-recover-bench IMAGE OUTPUT [ROUNDS]: the recovery of the largest database file of
// IMAGE from the window's own controls (offscreen), beside the core steps that vorthal-cli recover
// runs, on the same session and image. The window scans IMAGE once; then each round times analysis
// (automatic mode) + SEARCH MORE until a pass finds nothing + CHECK + CREATE MDF through the window,
// and the same steps through StudyDatabaseFiles and RebuildDatabaseFile, and reads 1 GiB of IMAGE
// with dd. It prints each round's figures, the medians, and the longest stretch the interface
// thread went without handling an event during each of the window's steps. The image of
// vorthal_recover_bench (a 1 GiB database among 2,000 foreign fragments) is the one meant.
#include <QApplication>

#include <QAction>
#include <QCheckBox>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "disk/linux_devices.h"
#include "tests/fixtures/recording_observer.h"
#include "workflow/recover.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The image to open, "whole disk" to the question, the output file to the save dialog.
class BenchDialogs final : public vorthal::Dialogs {
  public:
    BenchDialogs(QString image, QString output) : image_(std::move(image)), output_(std::move(output)) {}
    void ShowMessage(const QString& title, const QString& text, vorthal::MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    bool Ask(const QString&, const QString&) override { return false; }
    QString GetOpenFileName(const QString&, const QString&) override { return image_; }
    QString GetSaveFileName(const QString&, const QString&) override { return output_; }
    QString GetExistingDirectory(const QString&) override { return {}; }

  private:
    QString image_;
    QString output_;
};

// The longest time between two events the interface thread's event loop handled while armed, per
// step of the window. A timer that fires every millisecond makes sure there is always an event
// waiting, and its ticks are the events counted. The stretch from the last tick to the end of a
// step counts too: work that holds the interface thread up to the step's end is not missed.
class EventGapMeter final : public QObject {
  public:
    EventGapMeter() {
        ticker_.setInterval(1);
        ticker_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Ends the step armed before, if any.
    void Arm(const char* step) {
        Disarm();
        step_ = step;
        last_ = Clock::now();
    }
    void Disarm() {
        if (step_ != nullptr)
            Note(Clock::now());
        step_ = nullptr;
    }
    // The steps in the order they were first armed, each with its longest stretch.
    const std::vector<std::pair<std::string, Clock::duration>>& Longest() const { return longest_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the ticker's own events: events sent directly from within long work (a repaint, a
        // text change) do not show that the event loop ran.
        if (step_ != nullptr && watched == &ticker_ && event->type() == QEvent::Timer)
            Note(Clock::now());
        return QObject::eventFilter(watched, event);
    }

  private:
    void Note(Clock::time_point now) {
        auto step = std::find_if(longest_.begin(), longest_.end(),
                                 [this](const auto& s) { return s.first == step_; });
        if (step == longest_.end())
            step = longest_.insert(longest_.end(), {step_, {}});
        step->second = std::max(step->second, now - last_);
        last_ = now;
    }

    QTimer ticker_;
    const char* step_ = nullptr;
    Clock::time_point last_;
    std::vector<std::pair<std::string, Clock::duration>> longest_;
};

void WaitForRuns(vorthal::TForm1& form) {
    if (!form.RunActive())
        return;
    QEventLoop loop;
    QObject::connect(&form, &vorthal::TForm1::RunsFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

void Click(vorthal::TForm1& form, const char* button) {
    form.findChild<QPushButton*>(button)->click();
}

// The row of ListView3 with the largest file: the one the benchmark rebuilds.
int LargestFileRow(vorthal::TForm1& form) {
    QAbstractItemModel* files = form.findChild<QTreeView*>("ListView3")->model();
    int largest = -1;
    qint64 largestSize = -1;
    for (int row = 0; row < files->rowCount(); ++row) {
        const qint64 size = files->index(row, 2).data().toLongLong();
        if (size > largestSize) {
            largest = row;
            largestSize = size;
        }
    }
    return largest;
}

// Analysis, SEARCH MORE until a pass finds nothing, CHECK, CREATE MDF: from the window's controls,
// then back to tab III as an operator would for the next file; the meter measures each step apart.
bool WindowSteps(vorthal::TForm1& form, int row, EventGapMeter& meter) {
    auto* tabs = form.findChild<QTabWidget*>("PageControl1");
    auto* files = form.findChild<QTreeView*>("ListView3");
    files->setCurrentIndex(files->model()->index(row, 0));
    form.findChild<QCheckBox*>("chkauto")->setChecked(true);
    meter.Arm("analysis");
    Click(form, "Button1");
    WaitForRuns(form);
    meter.Arm("tab IV");
    tabs->setCurrentIndex(vorthal::TForm1::kCombinationTab);
    auto* memo3 = form.findChild<QPlainTextEdit*>("Memo3");
    constexpr int kMostPasses = 50;
    int pass = 0;
    meter.Arm("SEARCH MORE");
    for (; pass < kMostPasses && !memo3->toPlainText().contains("本次找到碎片数量0"); ++pass)
        Click(form, "Button6");
    meter.Arm("CHECK");
    Click(form, "Button5");
    meter.Arm("CREATE MDF");
    Click(form, "Button2");
    meter.Arm("tab III");
    tabs->setCurrentIndex(vorthal::TForm1::kDatabaseFilesTab);
    meter.Disarm();
    return pass < kMostPasses && memo3->toPlainText().contains("组合完毕");
}

// The same steps as vorthal-cli recover takes them (pages alone: the image holds no file
// system), on the window's session: with several database files on the disk, every one of them is
// studied first, as the window's automatic analysis does too.
bool CoreSteps(vorthal::TForm1& form, const std::string& output) {
    vorthal::Session& session = form.CoreSession();
    vorthal::fixtures::RecordingObserver observer;
    const std::int64_t step = session.RepairSectorsPerCluster();
    const vorthal::RecoverInputs inputs{
        session.fragments, session.pageOrderIndex,     session, step, session.ContentFileMode(),
        observer,          session.SplitGridsFor(step)};
    const std::vector<vorthal::DatabaseFileRow> rows =
        vorthal::ListDatabaseFiles(session.fragments, session.ContentFileMode(), session, observer);
    const auto largest = std::max_element(rows.begin(), rows.end(),
                                          [](const auto& a, const auto& b) { return a.sizeKb < b.sizeKb; });
    if (largest == rows.end())
        return false;
    std::optional<vorthal::DatabaseFilesOnDisk> disk;
    if (rows.size() > 1)
        disk = vorthal::StudyDatabaseFiles(inputs, rows);
    return vorthal::RebuildDatabaseFile(
               inputs, *largest, [&output](const std::string&) { return output; }, disk ? &*disk : nullptr)
        .Succeeded();
}

double TimeDd(const std::string& image) {
    const std::string command = "dd if=" + image + " of=/dev/null bs=6M count=171 status=none";
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return Seconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: vorthal-window-recover-bench IMAGE OUTPUT [ROUNDS]\n");
        return 2;
    }
    const std::string image = argv[1];
    const std::string output = argv[2];
    const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    vorthal::SetUpApplication(application);
    BenchDialogs dialogs(QString::fromStdString(image), QString::fromStdString(output));
    vorthal::TForm1 form(dialogs, std::make_unique<vorthal::LinuxDevicePlatform>());
    form.show();

    form.findChild<QAction*>("N7")->trigger();
    Click(form, "btnscan");
    WaitForRuns(form);
    form.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(vorthal::TForm1::kDatabaseFilesTab);
    const int row = LargestFileRow(form);
    if (row < 0) {
        std::fprintf(stderr, "no database file found\n");
        return 1;
    }

    EventGapMeter meter;
    std::vector<double> window;
    std::vector<double> core;
    std::vector<double> dd;
    for (int round = 0; round < rounds; ++round) {
        dd.push_back(TimeDd(image));
        // Who goes first alternates: the second finds the first's output in the page cache and
        // its writeback under way.
        bool windowBuilt = false;
        bool coreBuilt = false;
        const auto timeWindow = [&] {
            const Clock::time_point start = Clock::now();
            windowBuilt = WindowSteps(form, row, meter);
            window.push_back(Seconds(Clock::now() - start));
        };
        const auto timeCore = [&] {
            const Clock::time_point start = Clock::now();
            coreBuilt = CoreSteps(form, output);
            core.push_back(Seconds(Clock::now() - start));
        };
        if (round % 2 == 0) {
            timeWindow();
            timeCore();
        } else {
            timeCore();
            timeWindow();
        }
        if (!windowBuilt || !coreBuilt) {
            std::fprintf(stderr, "round %d: the file was not rebuilt (window %d, core %d)\n", round,
                         windowBuilt, coreBuilt);
            return 1;
        }
        std::printf("round %d: dd 1 GiB %.2f s, window %.2f s, core %.2f s\n", round, dd.back(),
                    window.back(), core.back());
    }
    std::printf(
        "median: dd 1 GiB %.2f s, window %.2f s (%.2f x dd), core %.2f s (%.2f x dd), window/core %.3f\n",
        Median(dd), Median(window), Median(window) / Median(dd), Median(core), Median(core) / Median(dd),
        Median(window) / Median(core));
    std::printf("longest stretch without event handling, per window step:");
    for (const auto& [step, longest] : meter.Longest())
        std::printf(" %s %.0f ms;", step.c_str(), Seconds(longest) * 1000);
    std::printf("\n");
    std::filesystem::remove(output);
    return 0;
}