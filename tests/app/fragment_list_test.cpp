// Tab II: the fragment list over the FragmentList (rows, check boxes, images, colours), the
// filter, the sort by header clicks, the tick tools, the statistics and the clipboard; SAVE and
// OPEN of a scan with its content file.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>

#include "app/fragment_table_model.h"
#include "tests/app/app_test_suites.h"
#include "tests/app/window_harness.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::testing {
namespace {

// Builds one fragment line through BuildFragmentLine from a page count, deriving the end sector
// and the size from it; the end page is one past the last page. For Line(1, 4000, 10, 3) the test
// below expects end sector 4048, size 24 KB and pages 10 to 13, which assumes 16 sectors per page.
std::string Line(std::int32_t number, SectorNumber start, std::int32_t beginPage, std::int32_t pages,
                 const std::string& memo = " ") {
    Fragment fragment;
    fragment.number = number;
    fragment.startSector = start;
    // The page count is widened to 64 bits before the multiply, so the product is computed as
    // std::int64_t rather than in 32 bits.
    fragment.endSector = start + std::int64_t{pages} * kSectorsPerPage;
    fragment.sizeKb = std::int64_t{pages} * 8;
    fragment.beginPage = beginPage;
    fragment.endPage = beginPage + pages;
    fragment.memo = memo;
    return BuildFragmentLine(fragment);
}

// Four fragments whose begin pages, sizes and memos order them differently.
const std::vector<std::string> kLines = {Line(1, 4000, 10, 3, "beta"),
                                         Line(2, 2048, 0, 40, "ALPHA.mdf 0.31 MB"),
                                         Line(3, 100, 9, 1, "gamma"), Line(4, 9000, 120, 2, "alpha")};

// Gives the full path of a file inside the temporary folder, as the QString that the scripted file
// dialogs hand back.
QString TempPath(const fixtures::TempDir& folder, const char* name) {
    return QString::fromStdString((folder / name).string());
}

} // namespace

// Drives tab II of a real window through WindowHarness. Tests put lines straight into the
// session's FragmentList, then use the filter button, header clicks, menu actions and the SAVE and
// OPEN buttons as the operator would. They check both the view's model and the list itself.
class FragmentListTest : public QObject {
    Q_OBJECT

  private:
    // Opened afresh by init and closed by cleanup, so every test starts from an empty fragment
    // list; tests that need a disk image close it and open it again with their own platform.
    WindowHarness window_;
    // qobject_cast gives null if the view holds some other model, so every helper built on this
    // assumes the FragmentTableModel is installed.
    FragmentTableModel* Model() {
        return qobject_cast<FragmentTableModel*>(window_.Find<QTreeView>("ListView2")->model());
    }
    QVariant Cell(int row, int column, int role = Qt::DisplayRole) {
        return Model()->data(Model()->index(row, column), role);
    }
    // Reads the cells of one column for the rows the model holds now, in row order. Hidden lines
    // are not part of it, unlike Flags.
    QStringList Column(int column) {
        QStringList cells;
        for (int row = 0; row < Model()->rowCount(); ++row)
            cells << Cell(row, column).toString();
        return cells;
    }
    // The tick state is read from the row number column, the one that carries the check box.
    QList<bool> Ticks() {
        QList<bool> ticks;
        for (int row = 0; row < Model()->rowCount(); ++row)
            ticks << (Cell(row, kColumnRowNumber, Qt::CheckStateRole).toInt() == Qt::Checked);
        return ticks;
    }
    // The filter button acts on whichever radio button is checked, so the radio is set first; a
    // click with none checked does nothing.
    void Filter(const char* radio) {
        window_.Find<QRadioButton>(radio)->setChecked(true);
        QTest::mouseClick(window_.Find<QPushButton>("edtfilter"), Qt::LeftButton);
    }
    // Appending to the FragmentList alone does not refill the view, as the end of
    // filterBoundThatIsNoNumberChangesNothing shows, so the show-all filter is run to bring the
    // four lines into the model.
    void ShowLines() {
        for (const std::string& line : kLines)
            window_.form->CoreSession().fragments.Append(line);
        Filter("rb3");
    }
    // Reads the visibility field of every line in the FragmentList, hidden ones included; this
    // field is where the filter writes its Y or N.
    QStringList Flags() {
        QStringList flags;
        const FragmentList& list = window_.form->CoreSession().fragments;
        for (std::size_t i = 0; i < list.Count(); ++i)
            flags << QString::fromStdString(std::string(list.Field(i, kFieldVisibility)));
        return flags;
    }

  private slots:
    void init() { window_.Open(); }
    void cleanup() { window_.Close(); }

    void rowsShowTheLinesWithImagesTicksAndColoursByPosition();
    void filterRewritesTheFlagsAndRefills_data();
    void filterRewritesTheFlagsAndRefills();
    void filterBoundThatIsNoNumberChangesNothing();
    void headerClickSortsAscendingAndRecolours();
    void tickToolsStatisticsAndClipboard();
    void saveThenOpenGivesBackTheSameList();
    void saveCancelledEndsTheOperation();
    void closingDuringAContentSaveWaitsForIt();
    void badScanInfoFileKeepsTheList();
};

// The expected sizes are pages times 8 KB: 3, 40, 1 and 2 pages give 24, 320, 8 and 16. The end
// sectors are the start plus 16 sectors per page, e.g. 2048 + 40 * 16 = 2688. Every row starts
// unticked.
void FragmentListTest::rowsShowTheLinesWithImagesTicksAndColoursByPosition() {
    ShowLines();
    QCOMPARE(Model()->rowCount(), 4);
    QCOMPARE(Column(kColumnRowNumber), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(Column(kColumnSizeKb), (QStringList{"24", "320", "8", "16"}));
    QCOMPARE(Column(kColumnMemo), (QStringList{"beta", "ALPHA.mdf 0.31 MB", "gamma", "alpha"}));
    QCOMPARE(Column(kColumnStartSector), (QStringList{"4000", "2048", "100", "9000"}));
    QCOMPARE(Column(kColumnEndSector), (QStringList{"4048", "2688", "116", "9032"}));
    QCOMPARE(Ticks(), (QList<bool>{false, false, false, false}));

    // Image 1 for the fragment that starts at page 0, image 0 for the others, both 16 x 16.
    const auto image = [&](int row) {
        return Cell(row, kColumnRowNumber, Qt::DecorationRole).value<QPixmap>();
    };
    QCOMPARE(image(0).size(), QSize(16, 16));
    // Rows 0 and 2 begin at pages 10 and 9, so they share image 0, while row 1 begins at page 0
    // and gets image 1.
    QCOMPARE(image(0).toImage(), image(2).toImage());
    QVERIFY(image(1).toImage() != image(0).toImage());
    // Only the row number column carries an image.
    QVERIFY(!Cell(0, kColumnSizeKb, Qt::DecorationRole).isValid());

    // Colours alternate by row position, starting with the even colour on row 0.
    const QColor even(120, 182, 93);
    const QColor odd(120, 221, 139);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(Cell(row, kColumnMemo, Qt::BackgroundRole).value<QColor>(), row % 2 == 0 ? even : odd);
    QVERIFY(Model()->flags(Model()->index(0, kColumnRowNumber)) & Qt::ItemIsUserCheckable);
}

// Each row gives the radio, the bounds or page typed into the three edits, the begin pages
// expected in the view, and the Y/N flag of each of the four lines in list order.
void FragmentListTest::filterRewritesTheFlagsAndRefills_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("shownBeginPages");
    QTest::addColumn<QStringList>("flags");
    // Range 9 to 120 keeps begin pages 9 and 10 but drops 0 and 120, so the lower bound is
    // included and the upper one excluded. Shown rows keep list order, hence 10 before 9.
    QTest::newRow("range") << "rb1"
                           << "9"
                           << "120"
                           << "" << QStringList{"10", "9"} << QStringList{"Y", "N", "Y", "N"};
    // Equal bounds leave nothing inside, which hides every line.
    QTest::newRow("empty range") << "rb1"
                                 << "100"
                                 << "100"
                                 << "" << QStringList{} << QStringList{"N", "N", "N", "N"};
    // Page 12 lies in the fragments covering pages 10 to 13 and 0 to 40; the spaces around the
    // number are accepted.
    QTest::newRow("page inside") << "rb2"
                                 << ""
                                 << ""
                                 << " 12 " << QStringList{"10", "0"} << QStringList{"Y", "Y", "N", "N"};
    // The fragment at begin page 120 with 2 pages ends at page 122, and that end page does not
    // count as contained.
    QTest::newRow("page at end") << "rb2"
                                 << ""
                                 << ""
                                 << "122" << QStringList{} << QStringList{"N", "N", "N", "N"};
    // Its begin page does count, so page 120 selects that fragment alone.
    QTest::newRow("page at begin") << "rb2"
                                   << ""
                                   << ""
                                   << "120" << QStringList{"120"} << QStringList{"N", "N", "N", "Y"};
}

void FragmentListTest::filterRewritesTheFlagsAndRefills() {
    QFETCH(QString, radio);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, page);
    QFETCH(QStringList, shownBeginPages);
    QFETCH(QStringList, flags);
    ShowLines();
    window_.Find<QLineEdit>("Edit1")->setText(low);
    window_.Find<QLineEdit>("edtendid")->setText(high);
    window_.Find<QLineEdit>("edtpgid")->setText(page);
    // Everything is ticked before filtering so that the check below shows the refill drops the
    // ticks.
    Model()->TickAll();

    // Filter takes a const char*, so the radio name is converted here; the temporary QByteArray
    // lives until the end of the full expression.
    Filter(radio.toLatin1().constData());
    QCOMPARE(Column(kColumnBeginPage), shownBeginPages);
    QCOMPARE(Flags(), flags);
    // Rows are numbered from 1 again and carry no ticks.
    for (int row = 0; row < Model()->rowCount(); ++row)
        QCOMPARE(Cell(row, kColumnRowNumber).toString(), QString::number(row + 1));
    QVERIFY(!Ticks().contains(true));

    // The show-all filter rewrites every flag to Y, even after a filter hid lines.
    Filter("rb3"); // every line shown again
    QCOMPARE(Flags(), (QStringList{"Y", "Y", "Y", "Y"}));
    QCOMPARE(Model()->rowCount(), 4);
}

// A bound that is not an integer stops the filter before any flag changes, and the error message
// quotes the offending text.
void FragmentListTest::filterBoundThatIsNoNumberChangesNothing() {
    ShowLines();
    window_.Find<QLineEdit>("edtendid")->setText("100");
    Filter("rb1"); // Edit1 still holds its start text "edtbeginid"
    QCOMPARE(window_.dialogs.messages.size(), 1);
    QCOMPARE(window_.dialogs.messages[0].text, "'edtbeginid' is not a valid integer value");
    QCOMPARE(Flags(), (QStringList{"Y", "Y", "Y", "Y"}));
    QCOMPARE(Model()->rowCount(), 4);

    // With no radio button chosen the button does nothing.
    window_.Close();
    // A fresh window has no radio checked, so the appended line stays out of the view even after
    // the click.
    window_.Open();
    window_.form->CoreSession().fragments.Append(kLines[0]);
    QTest::mouseClick(window_.Find<QPushButton>("edtfilter"), Qt::LeftButton);
    QCOMPARE(Model()->rowCount(), 0);
    QVERIFY(window_.dialogs.messages.isEmpty());
}

// Header clicks sort the view by that column in ascending order only. They renumber nothing and
// recolour the rows by their new positions.
void FragmentListTest::headerClickSortsAscendingAndRecolours() {
    ShowLines();
    QHeaderView* header = window_.Find<QTreeView>("ListView2")->header();
    const auto clickHeader = [&](int column) {
        // Clicks 5 pixels inside the left edge of the section, so the click lands on that column's
        // header and not on a divider.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickHeader(kColumnBeginPage);
    QCOMPARE(window_.form->FragmentSortColumn(), kColumnBeginPage);
    QCOMPARE(Column(kColumnBeginPage), (QStringList{"0", "9", "10", "120"})); // 9 before 10: numbers
    QCOMPARE(Column(kColumnRowNumber), (QStringList{"2", "3", "1", "4"}));
    QCOMPARE(Cell(0, kColumnMemo, Qt::BackgroundRole).value<QColor>(), QColor(120, 182, 93));
    QCOMPARE(Cell(1, kColumnMemo, Qt::BackgroundRole).value<QColor>(), QColor(120, 221, 139));
    // The image goes with the row: the page-0 fragment, now first, keeps the red mark.
    const auto image = [&](int row) {
        return Cell(row, kColumnRowNumber, Qt::DecorationRole).value<QPixmap>().toImage();
    };
    QVERIFY(image(0) != image(1));
    QCOMPARE(image(1), image(2));

    clickHeader(kColumnMemo);
    // Case is ignored here, since a case-sensitive order would put ALPHA.mdf first. alpha sorts
    // before ALPHA.mdf 0.31 MB because it is that text's prefix.
    QCOMPARE(Column(kColumnMemo), (QStringList{"alpha", "ALPHA.mdf 0.31 MB", "beta", "gamma"}));
    clickHeader(kColumnMemo); // again ascending
    QCOMPARE(Column(kColumnMemo), (QStringList{"alpha", "ALPHA.mdf 0.31 MB", "beta", "gamma"}));
    // Sorting by the row number column brings back list order.
    clickHeader(kColumnRowNumber);
    QCOMPARE(Column(kColumnRowNumber), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(window_.form->FragmentSortColumn(), kColumnRowNumber);
}

// Statistics count the ticked rows and add up their sizes. After the ticks on rows 0 and 2 are
// inverted, rows 1 and 3 remain, giving 2 fragments and 320 + 16 = 336 KB.
void FragmentListTest::tickToolsStatisticsAndClipboard() {
    ShowLines();
    QTreeView* view = window_.Find<QTreeView>("ListView2");
    // The operator ticks rows 1 and 3 in their check boxes.
    QVERIFY(Model()->setData(Model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(Model()->setData(Model()->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    window_.Find<QAction>("N15")->trigger();
    QCOMPARE(Ticks(), (QList<bool>{false, true, false, true}));
    window_.Find<QAction>("N12")->trigger();
    QCOMPARE(window_.dialogs.messages.size(), 1);
    QCOMPARE(window_.dialogs.messages[0].title, "提示");
    QCOMPARE(window_.dialogs.messages[0].text, "统计结果:碎片数量为2总大小为:336KB");

    window_.Find<QAction>("N10")->trigger();
    QCOMPARE(Ticks(), (QList<bool>{true, true, true, true}));
    window_.Find<QAction>("N14")->trigger();
    QCOMPARE(Ticks(), (QList<bool>{false, false, false, false}));
    window_.Find<QAction>("N12")->trigger();
    QCOMPARE(window_.dialogs.messages[1].text, "统计结果:碎片数量为0总大小为:0KB");

    // N13: nothing selected leaves the clipboard; a selected row gives its start sector.
    QGuiApplication::clipboard()->setText("before");
    // With no current row, N13 leaves the clipboard as it was.
    window_.Find<QAction>("N13")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), "before");
    // Any column of the current row will do; the start sector of row 3 is 9000.
    view->setCurrentIndex(Model()->index(3, kColumnMemo));
    window_.Find<QAction>("N13")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), "9000");
}

// Saves the scan info and the content file, then hides every line. It then opens both files and
// checks that the list, the tab, the file number and content reads come back.
void FragmentListTest::saveThenOpenGivesBackTheSameList() {
    window_.Close();
    // The content save reads fragment pages from the source, so the window is reopened with a
    // 12000-sector image whose sectors carry their own numbers.
    window_.Open([](TestDevicePlatform& platform) {
        platform.fake.opener.AddPath("disk.img", {fixtures::NumberedSectors(12000), {}, 0});
    });
    window_.ChooseImage("disk.img", false);
    // Discards any message from choosing the image, so the message count below covers only the
    // save.
    window_.dialogs = ScriptedDialogs();
    ShowLines();
    // Edit2 holds the file number, which is saved with the scan and restored as TargetFileNumber
    // 3.
    window_.Find<QLineEdit>("Edit2")->setText("3");
    const fixtures::TempDir folder;
    const QString infoPath = TempPath(folder, "scan.info");
    const QString contentPath = TempPath(folder, "scan.content");

    // The paths are queued in the order the dialogs ask for them: the info file first, then the
    // content file after the yes answer.
    window_.dialogs.paths << infoPath << contentPath;
    window_.dialogs.answers << true;
    QTest::mouseClick(window_.Find<QPushButton>("btnsave"), Qt::LeftButton);
    QCOMPARE(window_.dialogs.fileDialogTitles,
             (QStringList{"保存扫描信息,请注意别保存到原数据所在盘，防止覆盖",
                          "保存所有碎片的内容,请注意别保存到原数据所在盘，防止覆盖"}));
    QCOMPARE(window_.dialogs.questions,
             QStringList{"保存碎片内容: 已经保存了扫描信息。是否需要保存所有碎片的内容"});
    QCOMPARE(window_.dialogs.messages.size(), 1);
    QCOMPARE(window_.dialogs.messages[0].text, "success");
    QCOMPARE(window_.Find<QProgressBar>("g1")->value(), 100);

    // The operator hides everything, then opens the saved scan: the list is back as saved.
    window_.Find<QLineEdit>("Edit1")->setText("0");
    window_.Find<QLineEdit>("edtendid")->setText("0");
    Filter("rb1");
    QCOMPARE(Model()->rowCount(), 0);
    window_.dialogs = ScriptedDialogs();
    window_.dialogs.paths << infoPath << contentPath;
    window_.dialogs.answers << true;
    QTest::mouseClick(window_.Find<QPushButton>("Button3"), Qt::LeftButton);

    QCOMPARE(window_.dialogs.questions,
             QStringList{"打开碎片内容: 已经打开了扫描信息。是否需要打开所有碎片的内容文件"});
    QVERIFY2(window_.dialogs.messages.isEmpty(), qPrintable(window_.dialogs.messages.value(0).text));
    const FragmentList& list = window_.form->CoreSession().fragments;
    QCOMPARE(list.Count(), kLines.size());
    for (std::size_t i = 0; i < kLines.size(); ++i)
        QCOMPARE(std::string(list.Line(i)), kLines[i]);
    QCOMPARE(Column(kColumnStartSector), (QStringList{"4000", "2048", "100", "9000"}));
    // Opening switches to tab II.
    QCOMPARE(window_.Find<QTabWidget>("PageControl1")->currentIndex(), 1);
    QCOMPARE(window_.form->TargetFileNumber(), 3);
    // The page order index holds one entry per opened line.
    QCOMPARE(window_.form->CoreSession().pageOrderIndex.Count(), kLines.size());

    // Page reads of fragments now come from the content file, in clear.
    Session& session = window_.form->CoreSession();
    QVERIFY(session.ContentFileMode());
    std::vector<std::uint8_t> page(kPageSize);
    // Reading the fragment at sector 2048 with 16 and 16 gives a page that starts with the sector
    // numbered 2064, which is 2048 + 16. The NumberedSectors image shows that this is the same
    // data the source held there.
    QVERIFY(session.ReadFragmentSectors(2048, 16, 16, page.data()));
    QCOMPARE(fixtures::SectorNumberIn(page.data()), 2064);
}

// The question that follows says the scan info was saved: after a cancel it would not be true.
void FragmentListTest::saveCancelledEndsTheOperation() {
    ShowLines();
    // No path is queued, so the info file dialog ends as cancelled. The yes answer is queued only
    // to show that the content question is never asked.
    window_.dialogs.answers << true;
    QTest::mouseClick(window_.Find<QPushButton>("btnsave"), Qt::LeftButton); // dialog cancelled
    QCOMPARE(window_.dialogs.fileDialogTitles.size(), 1);
    QVERIFY(window_.dialogs.questions.isEmpty());
    QVERIFY(window_.dialogs.messages.isEmpty());
}

// A half-written content file is useless (its trailer comes last): a close asked for while the
// contents are being saved is carried out once the file is complete.
void FragmentListTest::closingDuringAContentSaveWaitsForIt() {
    window_.Close();
    window_.Open([](TestDevicePlatform& platform) {
        platform.fake.opener.AddPath("disk.img", {fixtures::NumberedSectors(12000), {}, 0});
    });
    window_.ChooseImage("disk.img", false);
    window_.dialogs = ScriptedDialogs();
    ShowLines();
    const fixtures::TempDir folder;
    const QString contentPath = TempPath(folder, "scan.content");
    window_.dialogs.paths << TempPath(folder, "scan.info") << contentPath;
    window_.dialogs.answers << true;
    // Starts as true, so the check below fails if the timer never runs while the save is in
    // progress.
    bool closedDuringSave = true;
    // A zero-time timer fires from the event loop that the save runs while it works, so close() is
    // asked for mid-save and returns false to refuse closing then.
    QTimer::singleShot(0, window_.form.get(), [&] { closedDuringSave = window_.form->close(); });

    QTest::mouseClick(window_.Find<QPushButton>("btnsave"), Qt::LeftButton);
    QVERIFY(!closedDuringSave);
    QCOMPARE(window_.dialogs.messages.size(), 1);
    QCOMPARE(window_.dialogs.messages[0].text, "success");
    // Once the save has finished, the refused close is carried out and the window is hidden.
    QVERIFY(!window_.form->isVisible());
    // Every fragment: its 15-sector prefix and its pages; then the 6-byte trailer.
    const std::uintmax_t pages = 3 + 40 + 1 + 2;
    // The 4 fragments each take a 7680-byte prefix (15 sectors of 512 bytes), followed by all 46
    // of their pages at kPageSize each and the 6-byte trailer.
    QCOMPARE(std::filesystem::file_size(contentPath.toStdString()), 4 * 7680 + pages * kPageSize + 6);
}

// An info file whose first line is not hexadecimal is reported with its line number. No content
// question follows, and both the list and its rows stay as they were.
void FragmentListTest::badScanInfoFileKeepsTheList() {
    ShowLines();
    const fixtures::TempDir folder;
    const QString badPath = TempPath(folder, "bad.info");
    std::ofstream(badPath.toStdString()) << "not hexadecimal\r\n";
    window_.dialogs.paths << badPath;
    QTest::mouseClick(window_.Find<QPushButton>("Button3"), Qt::LeftButton);
    QCOMPARE(window_.dialogs.messages.size(), 1);
    QVERIFY(window_.dialogs.messages[0].text.contains("line 1"));
    QVERIFY(window_.dialogs.questions.isEmpty());
    QCOMPARE(window_.form->CoreSession().fragments.Count(), kLines.size());
    QCOMPARE(Model()->rowCount(), 4);
}

} // namespace vorthal::testing

// Runs every slot of the suite under QTest, which takes its options from argc and argv and returns
// 0 when all pass.
int vorthal::testing::RunFragmentListTests(int argc, char* argv[]) {
    FragmentListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fragment_list_test.moc"
