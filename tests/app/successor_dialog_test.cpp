// The analysis in manual mode: competing fragments bring up the successor dialog, which waits
// without blocking the main window; the operator's choices as a table; saving ticked candidates;
// closing the main window while the dialog waits.
#include <QAction>
#include <QLabel>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/app/app_test_suites.h"
#include "tests/app/recovery_image.h"
#include "tests/app/recovery_steps.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::testing {
namespace {

// Image path that init registers with the fake platform and that AnalyseByHand scans.
const char* const kImage = "competitors.img";

// How the operator answers, as a column of the table of cases.
enum Answer : int { kConfirm, kCancel, kCloseBox };

// What the dialog showed while it waited.
struct Shown {
    // All cells of row 0 of ListView1, in column order, compared as one list with six expected
    // values.
    QStringList lastFragment;    // the row of ListView1
    QStringList candidateStarts; // column 开始扇区 of ListView2
    QStringList candidateLines;  // column 序号 of ListView2: 1-based line numbers
    // True only when the click on Label7 changed lbl1's visibility and Button1 stayed disabled, so
    // the main window kept handling input while the dialog waited.
    bool mainWindowAnswered = false;
    // Texts of the messages raised by the click on Button6 while the dialog waited.
    QStringList refusals;
};

// Reads every column of one row as display text; a row past the end gives invalid indexes, whose
// data() turns into empty strings.
QStringList Cells(QTreeView* list, int row) {
    QStringList cells;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        cells << list->model()->index(row, column).data().toString();
    return cells;
}

// Reads one column, top row first, as display text.
QStringList ColumnOf(QTreeView* list, int column) {
    QStringList cells;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        cells << list->model()->index(row, column).data().toString();
    return cells;
}

} // namespace

class SuccessorDialogTest : public QObject {
    Q_OBJECT

  private:
    // The window under test; its scripted dialogs are reached as window_.dialogs.
    WindowHarness window_;
    // Built from window_, so it must stay declared after it, since members are initialised in
    // declaration order.
    RecoverySteps steps_{window_};
    // Bytes served for kImage, kept for the whole test object so saved files can be compared with
    // its sectors.
    const RecoveryImage image_{true};

    // Up to the manual analysis of fixture.mdf; `act` runs while the dialog waits.
    void AnalyseByHand(std::function<void(Tfrmuserchoose&)> act) {
        // Scan, open and select must run in this order to reach fixture.mdf before the analysis.
        steps_.Scan(kImage);
        steps_.OpenDatabaseFiles();
        // On failure QVERIFY returns only from this helper; the calling test goes on.
        QVERIFY(steps_.SelectDatabaseFile("fixture.mdf"));
        // Registered before Analyse starts, because the dialog comes up during the analysis;
        // Analyse returns only after the run ends.
        steps_.WhenDialogWaits(std::move(act));
        steps_.Analyse(false);
    }
    // What the dialog shows, and whether the main window answers and refuses meanwhile.
    Shown Look(Tfrmuserchoose& dialog) {
        Shown shown;
        auto* last = dialog.findChild<QTreeView*>("ListView1");
        auto* candidates = dialog.findChild<QTreeView*>("ListView2");
        shown.lastFragment = Cells(last, 0);
        // Column 4 holds start sectors and column 0 the 1-based line numbers, as the Shown fields
        // say.
        shown.candidateStarts = ColumnOf(candidates, 4);
        shown.candidateLines = ColumnOf(candidates, 0);
        auto* steps = window_.Find<QLabel>("lbl1"); // on tab I, which is not the tab shown
        const bool stepsHidden = steps->isHidden();
        // Compared with the visibility read before the click, this shows whether the main window
        // reacted while the dialog waited.
        QTest::mouseClick(window_.Find<QLabel>("Label7"), Qt::LeftButton);
        shown.mainWindowAnswered =
            steps->isHidden() != stepsHidden && !window_.Find<QPushButton>("Button1")->isEnabled();
        // Only messages added after this count are taken as refusals of the Button6 click.
        const qsizetype before = window_.dialogs.messages.size();
        QTest::mouseClick(window_.Find<QPushButton>("Button6"), Qt::LeftButton);
        for (qsizetype m = before; m < window_.dialogs.messages.size(); ++m)
            shown.refusals << window_.dialogs.messages[m].text;
        return shown;
    }

  private slots:
    void init() {
        // The callback gets the platform before the window opens, so kImage is readable from
        // memory.
        window_.Open([this](TestDevicePlatform& platform) {
            platform.fake.opener.AddPath(kImage, {image_.Bytes(), {}, 0});
        });
    }
    // Runs after every test function, so the next test starts with a fresh window.
    void cleanup() { window_.Close(); }

    void operatorChoosesTheSuccessor_data();
    void operatorChoosesTheSuccessor();
    void tickedCandidatesAreSavedAsFiles();
    void closingTheMainWindowWhileTheDialogWaitsCancelsThenCloses();
};

void SuccessorDialogTest::operatorChoosesTheSuccessor_data() {
    QTest::addColumn<QList<int>>("ticks");
    // A click goes to a row without ticking it.
    QTest::addColumn<int>("clickedRow"); // -1: none
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("chosenRow"); // -1: the run was cancelled
    // With nothing ticked or clicked, row 0 is the one chained.
    QTest::newRow("no tick and no click") << QList<int>{} << -1 << int{kConfirm} << 0;
    // With rows 1 and 3 ticked, the first ticked row, 1, is chosen.
    QTest::newRow("ticks on rows 2 and 4") << QList<int>{1, 3} << -1 << int{kConfirm} << 1;
    QTest::newRow("click on row 3") << QList<int>{} << 2 << int{kConfirm} << 2;
    // Row 3 is ticked and row 2 clicked; the tick decides.
    QTest::newRow("a tick wins over a click") << QList<int>{3} << 2 << int{kConfirm} << 3;
    // Cancel and close box both end the run with nothing chained, whatever was ticked or clicked.
    QTest::newRow("cancel") << QList<int>{1} << -1 << int{kCancel} << -1;
    QTest::newRow("close box") << QList<int>{} << 1 << int{kCloseBox} << -1;
}

void SuccessorDialogTest::operatorChoosesTheSuccessor() {
    QFETCH(QList<int>, ticks);
    QFETCH(int, clickedRow);
    QFETCH(int, answer);
    QFETCH(int, chosenRow);
    // Filled inside the callback, which runs during AnalyseByHand, so the reference capture stays
    // valid.
    Shown shown;
    AnalyseByHand([&](Tfrmuserchoose& dialog) {
        // Looks before any tick or click, so it sees the dialog as first shown.
        shown = Look(dialog);
        auto* candidates = dialog.findChild<QTreeView*>("ListView2");
        for (const int row : ticks)
            candidates->model()->setData(candidates->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        if (clickedRow >= 0) {
            // Aims at column 2 of the row, away from column 0, which holds the check state.
            const QRect cell = candidates->visualRect(candidates->model()->index(clickedRow, 2));
            QTest::mouseClick(candidates->viewport(), Qt::LeftButton, {}, cell.center());
        }
        switch (answer) {
        case kConfirm:
            QTest::mouseClick(dialog.findChild<QPushButton*>("btnok"), Qt::LeftButton);
            break;
        case kCancel:
            QTest::mouseClick(dialog.findChild<QPushButton*>("btncancel"), Qt::LeftButton);
            break;
        case kCloseBox:
            // close() stands for the title-bar close box.
            dialog.close();
            break;
        }
    });

    // The fragment chained last is line 1 at 10000, pages 0 to 32 (33 to 39 are free and zero);
    // four copies of [40,120) compete.
    QCOMPARE(shown.lastFragment, (QStringList{"1", "264", "0", "33", "10000", "10528"}));
    // Only membership is checked, so the candidates' order is left open.
    QCOMPARE(shown.candidateStarts.size(), 4);
    for (const char* start : {"12000", "26000", "28000", "30000"})
        QVERIFY(shown.candidateStarts.contains(start));
    QVERIFY(shown.mainWindowAnswered);
    // Exactly one refusal message is expected for the Button6 click.
    QCOMPARE(shown.refusals, QStringList{"分析尚未结束"});
    // In every row of the table the dialog is hidden and Button1 enabled again once the analysis
    // ends.
    QVERIFY(!window_.form->SuccessorDialog()->isVisible());
    QVERIFY(window_.Find<QPushButton>("Button1")->isEnabled());

    const QStringList memo2 = steps_.Lines("Memo2");
    // Column 5 of ListView4 holds the start sectors of the chained fragments.
    const QStringList chainedStarts = steps_.Column("ListView4", 5);
    if (chosenRow < 0) {
        QCOMPARE(memo2.last(), "用户终止");
        QVERIFY(chainedStarts.isEmpty());
        return;
    }
    // Turns the 1-based line into the number the memo shows: candidate line "3" expects the text
    // ending in 2.
    const int line = shown.candidateLines[chosenRow].toInt() - 1;
    QVERIFY2(memo2.contains(QString("找到碎片号%1").arg(line)), qPrintable(memo2.join(" / ")));
    QCOMPARE(memo2.last(), "分析已正常结束,请组合前进行二次查找");
    // Only the chosen copy of [40,120) is chained; the other three are not.
    QVERIFY(chainedStarts.contains(shown.candidateStarts[chosenRow]));
    for (int other = 0; other < 4; ++other) {
        if (other != chosenRow)
            QVERIFY(!chainedStarts.contains(shown.candidateStarts[other]));
    }
}

void SuccessorDialogTest::tickedCandidatesAreSavedAsFiles() {
    // Removed when the test ends, together with the saved files.
    const fixtures::TempDir folder;
    QStringList savedStarts;
    QStringList messagesWhileWaiting;
    AnalyseByHand([&](Tfrmuserchoose& dialog) {
        auto* candidates = dialog.findChild<QTreeView*>("ListView2");
        // Ticks rows 0 and 2 and keeps their start sectors, which name the saved files.
        for (const int row : {0, 2}) {
            candidates->model()->setData(candidates->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
            savedStarts << candidates->model()->index(row, 4).data().toString();
        }
        // Queued before the click so the folder dialog opened by Button1 gets this answer instead
        // of being cancelled.
        window_.dialogs.paths << QString::fromStdString(folder.path().string());
        QTest::mouseClick(dialog.findChild<QPushButton*>("Button1"), Qt::LeftButton);
        // Copied inside the callback, so only messages shown while the dialog waited count.
        for (const ShownMessage& message : window_.dialogs.messages)
            messagesWhileWaiting << message.text;
        // The saving ends; the dialog goes on waiting for the answer.
        QVERIFY(dialog.isVisible());
        // Still waiting means saving did not answer the dialog.
        QCOMPARE(dialog.DialogResult(), Tfrmuserchoose::kWaiting);
        // Cancelling ends the analysis so AnalyseByHand can return.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btncancel"), Qt::LeftButton);
    });
    QCOMPARE(window_.dialogs.fileDialogTitles.last(), "保存目录");
    QCOMPARE(messagesWhileWaiting, QStringList{"保存完毕"});
    QCOMPARE(steps_.Lines("Memo2").last(), "用户终止");
    QCOMPARE(savedStarts.size(), 2);
    for (const QString& start : savedStarts) {
        // Each file is named by its start sector plus ".hex".
        const std::filesystem::path file = folder / (start.toStdString() + ".hex");
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        // The candidates are copies of pages [40,120), so each saved file holds 120 - 40 = 80
        // pages.
        QCOMPARE(saved.size(), std::size_t{80} * kPageSize);
        QVERIFY(saved == image_.Sectors(start.toLongLong(), 80 * kSectorsPerPage));
    }
}

void SuccessorDialogTest::closingTheMainWindowWhileTheDialogWaitsCancelsThenCloses() {
    bool closedAtOnce = true;
    // close() returns false when the window refuses to close.
    AnalyseByHand([&](Tfrmuserchoose&) { closedAtOnce = window_.form->close(); });
    QVERIFY(!closedAtOnce); // the analysis had to end first
    QCOMPARE(steps_.Lines("Memo2").last(), "用户终止");
    // Although refused at first, the window ends up closed once the cancelled analysis finished.
    QVERIFY(!window_.form->isVisible());
    QVERIFY(!window_.form->InterfaceWorkActive());
}

// Runs every test function of the class and returns qExec's result, non-zero when any failed.
int RunSuccessorDialogTests(int argc, char* argv[]) {
    SuccessorDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace vorthal::testing

#include "successor_dialog_test.moc"
