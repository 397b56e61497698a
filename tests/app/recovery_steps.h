// The steps of a recovery as the operator takes them in the window, for the tests of tabs III and
// IV: scan an image, open the list of database files, select one, analyse it, and act on the
// successor dialog while it waits.
#pragma once

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include "app/user_choose_dialog.h"
#include "tests/app/window_harness.h"

namespace vorthal::testing {

class RecoverySteps {
  public:
    explicit RecoverySteps(WindowHarness& window) : window_(window) {}

    // The image as a whole disk, scanned to its end.
    void Scan(const QString& image) {
        window_.ChooseImage(image, false);
        QSignalSpy finished(window_.form.get(), &TForm1::RunsFinished);
        QTest::mouseClick(window_.Find<QPushButton>("btnscan"), Qt::LeftButton);
        QVERIFY(finished.wait(30000));
    }
    // The operator clicks the header of tab III, which lists the database files again.
    void OpenDatabaseFiles() {
        QTabBar* bar = window_.Find<QTabWidget>("PageControl1")->tabBar();
        if (bar->currentIndex() == TForm1::kDatabaseFilesTab)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(TForm1::kDatabaseFilesTab).center());
    }
    // Clicks the row of ListView3 whose name holds `name`; false when there is none.
    bool SelectDatabaseFile(const QString& name) {
        auto* list = window_.Find<QTreeView>("ListView3");
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 1);
            if (index.data().toString().contains(name)) {
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                return true;
            }
        }
        return false;
    }
    // FILTER with "自动模式" as given; in automatic mode, until the worker has finished.
    void Analyse(bool automatic) {
        window_.Find<QCheckBox>("chkauto")->setChecked(automatic);
        QSignalSpy finished(window_.form.get(), &TForm1::RunsFinished);
        QTest::mouseClick(window_.Find<QPushButton>("Button1"), Qt::LeftButton);
        if (automatic)
            QVERIFY(finished.wait(30000));
    }
    // Runs `act` once the successor dialog is shown and waiting for the operator.
    void WhenDialogWaits(std::function<void(Tfrmuserchoose&)> act) {
        QTimer::singleShot(10, window_.form.get(), [this, act = std::move(act)]() mutable {
            Tfrmuserchoose* dialog = window_.form->SuccessorDialog();
            if (dialog == nullptr || !dialog->isVisible() ||
                dialog->DialogResult() != Tfrmuserchoose::kWaiting) {
                WhenDialogWaits(std::move(act));
                return;
            }
            act(*dialog);
        });
    }
    QString Cell(const char* list, int row, int column, int role = Qt::DisplayRole) {
        QAbstractItemModel* model = window_.Find<QTreeView>(list)->model();
        return model->index(row, column).data(role).toString();
    }
    QStringList Lines(const char* memo) {
        return window_.Find<QPlainTextEdit>(memo)->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    // The cells of column `column` of a list, top to bottom.
    QStringList Column(const char* list, int column) {
        QAbstractItemModel* model = window_.Find<QTreeView>(list)->model();
        QStringList cells;
        for (int row = 0; row < model->rowCount(); ++row)
            cells << model->index(row, column).data().toString();
        return cells;
    }

  private:
    WindowHarness& window_;
};

} // namespace vorthal::testing
