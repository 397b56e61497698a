// The whole recovery from the window's own controls, from the scan of a generated image to the
// rebuilt file, beside the command-line tool's recovery of the same image; the button rule of
// tab IV; what is refused while a run is active; closing the window during an analysis.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "inspection/database_inspection.h"
#include "tests/app/app_test_suites.h"
#include "tests/app/record_copies_image.h"
#include "tests/app/recovery_image.h"
#include "tests/app/recovery_steps.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::testing {
namespace {

const char* const kImage = "recovery.img";
const char* const kEndlessImage = "endless.img";
const int kCopiesColumn = 8; // of ListView3

std::vector<char> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines the command line prints for the file that `fileCaption` opens, after its page origins.
QStringList CliLinesAfterPages(const QString& output, const QString& fileCaption) {
    QStringList lines;
    bool inFile = false;
    bool afterPages = false;
    for (const QString& line : output.split('\n')) {
        if (!line.startsWith(' ')) {
            inFile = line.startsWith(fileCaption);
            afterPages = false;
        } else if (inFile && afterPages) {
            lines << line.trimmed();
        } else if (inFile && line.trimmed().startsWith("pages:")) {
            afterPages = true;
        }
    }
    return lines;
}

// The lines the command line prints for the file that `fileCaption` opens, without their indent.
QStringList CliLinesOfFile(const QString& output, const QString& fileCaption) {
    QStringList lines;
    bool inFile = false;
    for (const QString& line : output.split('\n')) {
        if (!line.startsWith(' '))
            inFile = line.startsWith(fileCaption);
        else if (inFile)
            lines << line.mid(2);
    }
    return lines;
}

} // namespace

class RecoveryTest : public QObject {
    Q_OBJECT

  private:
    WindowHarness window_;
    RecoverySteps steps_{window_};
    const RecoveryImage image_;

    void ClickButton(const char* name) { QTest::mouseClick(window_.Find<QPushButton>(name), Qt::LeftButton); }
    QStringList MessageTexts() {
        QStringList texts;
        for (const ShownMessage& message : window_.dialogs.messages)
            texts << message.text;
        return texts;
    }
    void ScanAndAnalyse() {
        steps_.Scan(kImage);
        steps_.OpenDatabaseFiles();
        QVERIFY(steps_.SelectDatabaseFile("fixture.mdf"));
        steps_.Analyse(true);
    }

  private slots:
    void init() {
        window_.Open([this](TestDevicePlatform& platform) {
            platform.AddGatedImage(kImage, image_.Bytes());
            platform.AddZeroImage(kEndlessImage, std::int64_t{1} << 40);
        });
    }
    void cleanup() {
        window_.platform->gate.Open();
        window_.Close();
    }

    void wholeRecoveryEqualsTheCommandLine();
    void recoveryWithARecordAndACopyEqualsTheCommandLine();
    void buttonsOfTabIVFollowTheSortColumn();
    void whatWouldChangeAScanIsRefused();
    void whatWouldChangeAnAnalysisIsRefusedAndCloseWaitsForIt();
    void theWindowHandlesEventsWhileTheFileIsBuilt();
};

void RecoveryTest::wholeRecoveryEqualsTheCommandLine() {
    const fixtures::TempDir folder;
    const std::filesystem::path imagePath = folder / "disk.img";
    std::ofstream(imagePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.Bytes().data()),
               static_cast<std::streamsize>(image_.Bytes().size()));

    steps_.Scan(QString::fromStdString(imagePath.string()));
    steps_.OpenDatabaseFiles();
    QCOMPARE(steps_.Column("ListView3", 1),
             (QStringList{"C:\\Data\\fixture.mdf(2.50 MB)", "C:\\Data\\other.mdf(1.56 MB)"}));
    QVERIFY(steps_.SelectDatabaseFile("fixture.mdf"));
    steps_.Analyse(true);
    QCOMPARE(steps_.Lines("Memo2"),
             (QStringList{"找到碎片号2", "找到碎片号4", "分析已正常结束,请组合前进行二次查找"}));
    QCOMPARE(steps_.Column("ListView4", 2), (QStringList{"0", "40", "136"})); // disk order

    ClickButton("Button6");
    // Pages 256 to 319 are free and all zero: no fragment holds them, and the file ends with
    // zero pages there.
    QCOMPARE(steps_.Lines("Memo3").join(" / "),
             "找到碎片号3 / 本次找到碎片数量1。二次查找完毕 / 本次找到碎片数量0。二次查找完毕");
    QCOMPARE(steps_.Column("ListView4", 2), (QStringList{"0", "40", "120", "136"}));
    ClickButton("Button5");
    QCOMPARE(steps_.Lines("Memo3"), QStringList{"检测完毕"});

    const std::filesystem::path windowFile = folder / "window.mdf";
    window_.dialogs.paths << QString::fromStdString(windowFile.string());
    ClickButton("Button2");
    QCOMPARE(window_.dialogs.fileDialogTitles.last(), "保存MDF文件,请注意别保存到原数据所在盘，防止覆盖");
    const QStringList memo3 = steps_.Lines("Memo3");
    QCOMPARE(memo3.mid(0, 3),
             (QStringList{
                 "组合完毕",
                 "页面来源(PAGES): 复制 249, 接缝修复 0, 他处取回 0, 补零(已分配,数据丢失) 0, 补零(空闲) 71, "
                 "补零(分配未知) 0, 未经确认 0, 不可读 0",
                 "已写入：" + QString::fromStdString(windowFile.string())}));
    QCOMPARE(window_.Find<QProgressBar>("g1")->value(), 100);
    QVERIFY2(MessageTexts().isEmpty(), qPrintable(MessageTexts().join('\n')));

    QProcess cli;
    cli.start(VORTHAL_CLI, {"recover", QString::fromStdString(imagePath.string()), "-o",
                            QString::fromStdString((folder / "cli").string())});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const std::vector<char> rebuilt = FileBytes(windowFile);
    QCOMPARE(rebuilt.size(), std::size_t{320} * kPageSize);
    QVERIFY(rebuilt == FileBytes(folder / "cli" / "fixture.mdf"));
    // Memo3 ends with what the rebuilt file's tables lost, as the command line says it for the file;
    // where the command line refers to its inspect command for the catalogue's problems, the window
    // lists them.
    QStringList expected = CliLinesAfterPages(QString::fromUtf8(cli.readAllStandardOutput()), "file 1:");
    const QString referral = " (vorthal-cli inspect lists them)";
    QVERIFY(!expected.isEmpty() && expected.last().endsWith(referral)); // the file's catalogue is damaged
    expected.last().replace(referral, ":");
    FilePageSource rebuiltFile(windowFile.string());
    for (const std::string& problem : InspectDatabase(rebuiltFile).problems)
        expected << "Could not read: " + QString::fromStdString(problem);
    QCOMPARE(memo3.mid(3), expected);
    QVERIFY(!memo3.join('\n').contains("vorthal-cli"));
}

// A live entry places the file, and a copy of the same database lies nearer to its first
// fragment than its own next one: the window follows the entry, marks the fragments it confirms,
// tells the copies apart in tab III and writes the command line's file, which is the original.
void RecoveryTest::recoveryWithARecordAndACopyEqualsTheCommandLine() {
    for (const char* tool : {"mkfs.vfat", "mcopy", "mshowfat"})
        if (!fixtures::ToolAvailable(tool))
            QSKIP("mkfs.vfat and mtools are needed");
    const fixtures::TempDir folder;
    const std::filesystem::path imagePath = folder / "fat32.img";
    const RecordCopiesImage image;
    const std::optional<std::string> failed = image.Make(imagePath);
    QVERIFY2(!failed, failed ? failed->c_str() : "");

    steps_.Scan(QString::fromStdString(imagePath.string()));
    steps_.OpenDatabaseFiles();
    // The first fragments hold no page 32: the rows are named by their header and size.
    QCOMPARE(steps_.Column("ListView3", 1), QStringList(2, "无效文件头,size:512KB"));
    QCOMPARE(steps_.Column("ListView3", kCopiesColumn), (QStringList{"copy of row 2", "copy of row 1"}));
    QVERIFY(steps_.SelectDatabaseFile("size:512KB")); // the first row: the file with the entry
    steps_.Analyse(true);
    ClickButton("Button6");
    ClickButton("Button5");
    // The copy's pages 8-15 (fragment line 1), nearest to the first fragment, are left to it.
    QVERIFY(steps_.Lines("Memo2").contains("排除碎片号1,属于数据库文件2"));
    QCOMPARE(steps_.Column("ListView4", kColumnBeginPage), (QStringList{"0", "8", "16"}));
    // Every fragment of the chain lies where the entry puts it.
    QStringList tips;
    for (int row = 0; row < steps_.Column("ListView4", 0).size(); ++row)
        tips << steps_.Cell("ListView4", row, 0, Qt::ToolTipRole);
    QCOMPARE(tips, QStringList(3, "文件系统记录确认此碎片的位置: FIXTURE.MDF"));

    const std::filesystem::path windowFile = folder / "window.mdf";
    window_.dialogs.paths << QString::fromStdString(windowFile.string());
    ClickButton("Button2");
    QVERIFY2(MessageTexts().isEmpty(), qPrintable(MessageTexts().join('\n')));

    QProcess cli;
    cli.start(VORTHAL_CLI, {"recover", QString::fromStdString(imagePath.string()), "--kind", "disk", "-o",
                            QString::fromStdString((folder / "cli").string())});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const std::vector<char> rebuilt = FileBytes(windowFile);
    const std::vector<std::uint8_t> original = image.OriginalBytes();
    QVERIFY(rebuilt == FileBytes(folder / "cli" / "fixture.mdf"));
    QVERIFY(std::equal(rebuilt.begin(), rebuilt.end(), original.begin(), original.end(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // Memo3 says what the entry placed, as the command line says it for the file.
    const QStringList cliLines = CliLinesOfFile(QString::fromUtf8(cli.readAllStandardOutput()), "file 1:");
    const QStringList recordLines = steps_.Lines("Memo3").filter("file-system record: ");
    QCOMPARE(recordLines.size(), 1);
    QVERIFY2(cliLines.contains(recordLines.first()), qPrintable(cliLines.join('\n')));
}

void RecoveryTest::buttonsOfTabIVFollowTheSortColumn() {
    ScanAndAnalyse();
    const auto buttons = [this] {
        return QList<bool>{window_.Find<QPushButton>("Button6")->isEnabled(),
                           window_.Find<QPushButton>("Button5")->isEnabled(),
                           window_.Find<QPushButton>("Button2")->isEnabled()};
    };
    QCOMPARE(buttons(), (QList<bool>{true, false, false})); // as at start: an analysis leaves them
    QHeaderView* header = window_.Find<QTreeView>("ListView4")->header();
    const struct {
        int column;
        QList<bool> enabled;
        QStringList beginPages;
    } clicks[] = {{kColumnEndPage, {false, false, false}, {"0", "40", "136"}},
                  {kColumnBeginPage, {true, true, true}, {"0", "40", "136"}},
                  {kColumnSizeKb, {false, false, false}, {"0", "40", "136"}},
                  {kColumnMemo, {false, false, false}, {"40", "136", "0"}},
                  {kColumnBeginPage, {true, true, true}, {"0", "40", "136"}}};
    for (const auto& click : clicks) {
        emit header->sectionClicked(click.column);
        QCOMPARE(buttons(), click.enabled);
        QCOMPARE(steps_.Column("ListView4", kColumnBeginPage), click.beginPages);
        QCOMPARE(window_.form->FragmentSortColumn(), click.column);
    }
}

void RecoveryTest::whatWouldChangeAScanIsRefused() {
    steps_.Scan(kImage); // a list to work on
    auto* list = window_.Find<QTreeView>("ListView2");
    list->model()->setData(list->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    steps_.OpenDatabaseFiles();
    QVERIFY(steps_.SelectDatabaseFile("fixture.mdf"));
    window_.ChooseImage(kEndlessImage, false);
    window_.Find<QAction>("N2")->trigger(); // the button scans only once
    QTRY_COMPARE(window_.Find<QLabel>("stat1Panel")->text(), "开始扫描");
    window_.dialogs.messages.clear();

    ClickButton("Button1");
    ClickButton("Button6");
    for (const char* entry : {"N9", "N16", "N17", "N18"})
        window_.Find<QAction>(entry)->trigger();
    steps_.OpenDatabaseFiles();
    QCOMPARE(MessageTexts(), QStringList(7, "尚未扫描结束"));
    QVERIFY(window_.dialogs.fileDialogTitles.size() == 2); // only the two image choices
    QVERIFY(window_.dialogs.questions.size() == 2);
    QVERIFY(window_.form->CoreSession().analysis.combination.rows.empty());
    QCOMPARE(steps_.Column("ListView3", 1).size(), 2); // the list as it was

    QSignalSpy finished(window_.form.get(), &TForm1::RunsFinished);
    ClickButton("btnstop");
    QVERIFY(finished.wait());
}

void RecoveryTest::whatWouldChangeAnAnalysisIsRefusedAndCloseWaitsForIt() {
    steps_.Scan(kImage);
    steps_.OpenDatabaseFiles();
    QVERIFY(steps_.SelectDatabaseFile("fixture.mdf"));
    window_.platform->gate.Close();
    window_.Find<QCheckBox>("chkauto")->setChecked(true);
    ClickButton("Button1");
    QTRY_VERIFY(window_.platform->gate.Holding()); // the analysis waits for its first read
    QVERIFY(!window_.Find<QPushButton>("Button1")->isEnabled());
    QVERIFY(!window_.Find<QCheckBox>("chkauto")->isEnabled());
    QCOMPARE(window_.Find<QTabWidget>("PageControl1")->currentIndex(), TForm1::kDatabaseFilesTab);

    ClickButton("Button6");
    emit window_.Find<QTreeView>("ListView4")->header()->sectionClicked(kColumnBeginPage);
    steps_.OpenDatabaseFiles();
    QCOMPARE(MessageTexts(), QStringList(3, "分析尚未结束"));

    // The close waits for the analysis, which goes on once its reads are answered.
    QTimer::singleShot(100, [this] { window_.platform->gate.Open(); });
    QVERIFY(window_.form->close());
    QVERIFY(!window_.form->RunActive());
    QCOMPARE(steps_.Lines("Memo2").last(), "分析已正常结束,请组合前进行二次查找");
    QCOMPARE(steps_.Column("ListView4", kColumnBeginPage), (QStringList{"0", "40", "136"}));
}

// The build's reads wait at the gate; the window meanwhile takes the operator's clicks, which can
// only be if the build runs off the interface thread.
void RecoveryTest::theWindowHandlesEventsWhileTheFileIsBuilt() {
    ScanAndAnalyse();
    ClickButton("Button6");
    ClickButton("Button5");
    const fixtures::TempDir folder;
    const std::filesystem::path rebuilt = folder / "held.mdf";
    window_.dialogs.paths << QString::fromStdString(rebuilt.string());
    window_.dialogs.messages.clear();

    ReadGate& gate = window_.platform->gate;
    gate.Close();
    bool busyWhileHeld = false;
    QTimer whileHeld;
    whileHeld.setInterval(5);
    connect(&whileHeld, &QTimer::timeout, [&] {
        if (!gate.Holding())
            return;
        whileHeld.stop();
        busyWhileHeld = window_.form->Busy();
        ClickButton("Button6");
        gate.Open();
    });
    whileHeld.start();
    // Were the build to hold the interface thread, the timer could not run: the gate is then opened
    // from here, late, so that the test fails instead of hanging.
    std::atomic<bool> built{false};
    std::thread lateOpener([&] {
        for (int waited = 0; waited < 3000 && !built; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gate.Open();
    });
    ClickButton("Button2");
    built = true;
    lateOpener.join();

    QVERIFY(busyWhileHeld);
    QCOMPARE(MessageTexts(), QStringList{"尚未扫描结束"}); // the click during the build
    const QStringList memo3 = steps_.Lines("Memo3");
    QVERIFY(memo3.contains("组合完毕"));
    QVERIFY(memo3.contains("已写入：" + QString::fromStdString(rebuilt.string())));
    QCOMPARE(FileBytes(rebuilt).size(), std::size_t{320} * kPageSize);
    QVERIFY(!window_.form->Busy());
}

int RunRecoveryTests(int argc, char* argv[]) {
    RecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace vorthal::testing

#include "recovery_test.moc"
