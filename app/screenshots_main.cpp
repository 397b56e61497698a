// vorthal-screenshots FOLDER [IMAGE]: shows the main window, saves a picture of each of its four tabs
// (tab1.png ... tab4.png, tab1-steps.png with the recovery steps shown) and of the About window into FOLDER,
// and ends. With IMAGE, the window first goes through a whole recovery of that disk image as the operator
// would: image file, whole disk, SCAN; tab III and the first database file analysed by hand (the successor
// dialog is pictured in dialog.png and answered with its first candidate), then again in automatic mode;
// tab IV, SEARCH MORE until a pass finds nothing, CHECK (tab4.png), CREATE MDF into FOLDER/rebuilt.mdf
// (tab4-mdf.png). It builds the same window as the program, so the pictures show what operators see; the
// program itself keeps no hidden options.
#include <QApplication>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <memory>

#include <cstdio>
#include <utility>

#include "app/about_window.h"
#include "app/application.h"
#include "app/link_label.h"
#include "app/main_window.h"
#include "disk/linux_devices.h"

namespace {

// Answers the window's dialogs without a person: the image to open, "whole disk" to the question, the
// rebuilt file's path to the save dialog.
class ScreenshotDialogs final : public vorthal::Dialogs {
  public:
    ScreenshotDialogs(QString image, QString savePath)
        : image_(std::move(image)), savePath_(std::move(savePath)) {}
    void ShowMessage(const QString& title, const QString& text, vorthal::MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    bool Ask(const QString&, const QString&) override { return false; }
    QString GetOpenFileName(const QString&, const QString&) override { return image_; }
    QString GetSaveFileName(const QString&, const QString&) override { return savePath_; }
    QString GetExistingDirectory(const QString&) override { return {}; }

  private:
    QString image_;
    QString savePath_;
};

// Chooses the image, scans it and waits for the scan to end; ticks the first and third rows.
void ScanImage(vorthal::TForm1& form) {
    form.findChild<QAction*>("N7")->trigger();
    QEventLoop loop;
    QObject::connect(&form, &vorthal::TForm1::RunsFinished, &loop, &QEventLoop::quit);
    form.findChild<QPushButton*>("btnscan")->click();
    if (form.RunActive())
        loop.exec();
    QAbstractItemModel* rows = form.findChild<QTreeView*>("ListView2")->model();
    for (int row = 0; row < rows->rowCount() && row < 3; row += 2)
        rows->setData(rows->index(row, 0), Qt::Checked, Qt::CheckStateRole);
}

bool Save(QWidget& widget, const QString& path) {
    QApplication::processEvents();
    if (widget.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Once the successor dialog waits for the operator: its picture, then its first candidate confirmed.
void AnswerSuccessorDialog(vorthal::TForm1& form, const QString& path, bool& saved) {
    QTimer::singleShot(50, &form, [&form, path, &saved] {
        vorthal::Tfrmuserchoose* dialog = form.SuccessorDialog();
        if (dialog == nullptr || !dialog->isVisible() ||
            dialog->DialogResult() != vorthal::Tfrmuserchoose::kWaiting) {
            AnswerSuccessorDialog(form, path, saved);
            return;
        }
        saved = Save(*dialog, path);
        dialog->findChild<QPushButton*>("btnok")->click();
    });
}

void Analyse(vorthal::TForm1& form, bool automatic) {
    form.findChild<QCheckBox*>("chkauto")->setChecked(automatic);
    QEventLoop loop;
    QObject::connect(&form, &vorthal::TForm1::RunsFinished, &loop, &QEventLoop::quit);
    form.findChild<QPushButton*>("Button1")->click();
    if (form.RunActive())
        loop.exec();
}

QString LastLine(vorthal::TForm1& form, const char* memo) {
    const QStringList lines =
        form.findChild<QPlainTextEdit*>(memo)->toPlainText().split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// The rest of the recovery after the scan, with a picture after each step; false when a picture could
// not be saved or a step did not end as it should.
bool RecoverFirstDatabaseFile(vorthal::TForm1& form, const QDir& folder) {
    auto* tabs = form.findChild<QTabWidget*>("PageControl1");
    tabs->setCurrentIndex(vorthal::TForm1::kDatabaseFilesTab); // as the operator does: the list is filled
    auto* files = form.findChild<QTreeView*>("ListView3");
    if (files->model()->rowCount() == 0) {
        std::fprintf(stderr, "no database file found\n");
        return false;
    }
    files->setCurrentIndex(files->model()->index(0, 0));
    bool saved = false;
    AnswerSuccessorDialog(form, folder.filePath("dialog.png"), saved);
    Analyse(form, false);
    Analyse(form, true);
    saved = Save(form, folder.filePath("tab3.png")) && saved;

    tabs->setCurrentIndex(vorthal::TForm1::kCombinationTab);
    constexpr int kMostPasses = 20;
    for (int pass = 0; pass < kMostPasses && !LastLine(form, "Memo3").contains("数量0"); ++pass)
        form.findChild<QPushButton*>("Button6")->click();
    form.findChild<QPushButton*>("Button5")->click();
    saved = Save(form, folder.filePath("tab4.png")) && saved;
    form.findChild<QPushButton*>("Button2")->click();
    saved = Save(form, folder.filePath("tab4-mdf.png")) && saved;
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vorthal-screenshots FOLDER [IMAGE]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    vorthal::SetUpApplication(application);
    const bool recovery = argc == 3;
    ScreenshotDialogs dialogs(recovery ? QString::fromLocal8Bit(argv[2]) : QString(),
                              folder.filePath("rebuilt.mdf"));
    vorthal::TForm1 form(dialogs, std::make_unique<vorthal::LinuxDevicePlatform>());
    form.show();
    bool saved = true;
    if (recovery) {
        ScanImage(form);
        saved = RecoverFirstDatabaseFile(form, folder);
    }

    auto* tabs = form.findChild<QTabWidget*>("PageControl1");
    // After a recovery, tabs III and IV were pictured after their steps.
    const int tabsLeft = recovery ? vorthal::TForm1::kDatabaseFilesTab : tabs->count();
    for (int index = 0; index < tabsLeft; ++index) {
        tabs->setCurrentIndex(index);
        saved = Save(form, folder.filePath(QString("tab%1.png").arg(index + 1))) && saved;
    }
    tabs->setCurrentIndex(0);
    auto* instructions = form.findChild<vorthal::LinkLabel*>("Label7");
    emit instructions->clicked(); // the recovery steps in place of the picture
    saved = Save(form, folder.filePath("tab1-steps.png")) && saved;
    emit instructions->clicked();

    form.findChild<QPushButton*>("Button7")->click();
    auto* about = form.findChild<vorthal::AboutWindow*>("AboutWindow");
    saved = about != nullptr && Save(*about, folder.filePath("about.png")) && saved;
    return saved ? 0 : 1;
}
