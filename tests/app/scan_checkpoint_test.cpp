// Checkpoints of the window's scans: a stopped scan keeps one and names it, a completed scan
// removes it, and OPEN of a checkpoint continues its scan to the fragments of a scan that ran
// through, or refuses with the list untouched when it cannot.
#include <QAction>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <variant>

#include "app/main_window.h"
#include "app/scan_checkpoints.h"
#include "tests/app/app_test_suites.h"
#include "tests/app/window_harness.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/disk_images.h"
#include "tests/workflow/session_fixture.h"

namespace vorthal::testing {
namespace {

const char* const kEndlessImage = "endless.img";
const char* const kDatabaseImage = "pieces.img";
constexpr SectorNumber kImageSectors = 40000;
// A checkpoint at the first window start past this lies between the two pieces below.
constexpr SectorNumber kStopBetweenPieces = 12288;

// A database file of 64 pages in two pieces, pages 0 to 23 at sector 1024 and pages 24 to 63 at
// sector 30000, three scan windows apart.
std::vector<std::uint8_t> PiecesImage() {
    fixtures::DatabaseSpec spec;
    spec.pages = 64;
    const std::vector<fixtures::Page> pages = fixtures::BuildDatabasePages(spec);
    fixtures::SyntheticImage image(kImageSectors);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const SectorNumber start = page < 24 ? 1024 : 30000 - 24 * kSectorsPerPage;
        image.PutBytes(start + static_cast<SectorNumber>(page) * kSectorsPerPage,
                       std::vector<std::uint8_t>(pages[page].begin(), pages[page].end()));
    }
    return image.bytes();
}

QStringList Lines(const FragmentList& fragments) {
    QStringList lines;
    for (std::size_t i = 0; i < fragments.Count(); ++i)
        lines << QString::fromStdString(std::string(fragments.Line(i)));
    return lines;
}

// Saves every checkpoint the scan asks for to `file`, and asks for STOP once one lies at or
// past `stopAt`: what STOP leaves behind at a known point of the scan.
class StopAtCheckpoint final : public ScanCheckpoints {
  public:
    StopAtCheckpoint(ScanCheckpointFile& file, std::atomic<bool>& stopped, SectorNumber stopAt)
        : file_(file), stopped_(stopped), stopAt_(stopAt) {}
    bool Due() override { return true; }
    void Save(const ScanProgress& progress) override {
        file_.Save(progress);
        if (progress.position >= stopAt_)
            stopped_ = true;
    }

  private:
    ScanCheckpointFile& file_;
    std::atomic<bool>& stopped_;
    SectorNumber stopAt_;
};

} // namespace

class ScanCheckpointTest : public QObject {
    Q_OBJECT

  private:
    WindowHarness window_;
    std::unique_ptr<fixtures::TempDir> dir_;
    QStringList throughLines_;

    // The options the window's fields give for the pieces image.
    ScanOptions WindowOptions() {
        window_.ChooseImage(kDatabaseImage, false);
        ScanOptions options;
        options.endSector = window_.Find<QLineEdit>("edtend")->text().toLongLong();
        options.step = window_.Find<QLineEdit>("edtsecs")->text().toLongLong();
        return options;
    }
    // A checkpoint of the pieces image as STOP left it between the pieces, kept by the core's
    // scan for the source the window names.
    std::filesystem::path CheckpointBetweenPieces(const ScanOptions& options) {
        const std::unique_ptr<Session> session = fixtures::SessionOver(PiecesImage());
        const std::filesystem::path path = *dir_ / "between.checkpoint";
        ScanCheckpointFile file(path, WindowScanIdentity(window_.form->CoreSession().dataSource, options),
                                session->fragments, {}, {});
        StopAtCheckpoint stopping(file, session->scanStopped, kStopBetweenPieces);
        fixtures::RecordingScanObserver observer;
        session->scanStopped = false;
        if (session->RunScan(options, observer, {std::nullopt, &stopping}) != ScanEnd::kStopped)
            qFatal("the scan did not stop between the pieces");
        return path;
    }
    void Open(const std::filesystem::path& path) {
        window_.dialogs.paths.enqueue(QString::fromStdString(path.string()));
        window_.Find<QPushButton>("Button3")->click();
    }
    void OpenWindow() {
        window_.Open([](TestDevicePlatform& platform) {
            platform.AddZeroImage(kEndlessImage, std::int64_t{1} << 40);
            platform.fake.opener.AddPath(kDatabaseImage, {PiecesImage(), {}, 0});
        });
    }
    QString Log() { return window_.Find<QPlainTextEdit>("Memo1")->toPlainText(); }

  private slots:
    void initTestCase() {
        const std::unique_ptr<Session> session = fixtures::SessionOver(PiecesImage());
        fixtures::RecordingScanObserver observer;
        ScanOptions options = fixtures::WholeRange(*session);
        if (fixtures::Scan(*session, options, observer) != ScanEnd::kCompleted)
            qFatal("the whole scan did not complete");
        throughLines_ = Lines(session->fragments);
        QCOMPARE(throughLines_.size(), 2);
    }
    void init() {
        dir_ = std::make_unique<fixtures::TempDir>();
        OpenWindow();
    }
    void cleanup() {
        window_.Close();
        dir_.reset();
    }

    void stoppedScanKeepsACheckpointThatACompletedScanRemoves();
    void openedCheckpointContinuesTheScanToTheFragmentsOfAWholeScan();
    void checkpointThatCannotContinueIsRefusedWithTheListUntouched_data();
    void checkpointThatCannotContinueIsRefusedWithTheListUntouched();
};

void ScanCheckpointTest::stoppedScanKeepsACheckpointThatACompletedScanRemoves() {
    window_.ChooseImage(kEndlessImage, false);
    QSignalSpy finished(window_.form.get(), &TForm1::RunsFinished);
    QTest::mouseClick(window_.Find<QPushButton>("btnscan"), Qt::LeftButton);
    QTRY_VERIFY(window_.form->RunActive());
    window_.Find<QPushButton>("btnstop")->click();
    QVERIFY(finished.wait());

    // The log names the file; it holds the source and the options of the scan.
    const QString log = Log();
    const qsizetype named = log.indexOf("：/");
    QVERIFY2(log.contains("扫描检查点已保存") && named > 0, qPrintable(log));
    const std::filesystem::path path = log.mid(named + 1).section('\n', 0, 0).toStdString();
    QCOMPARE(path.parent_path(), WindowScanCheckpoints::DefaultFolder());
    FragmentList fragments;
    const auto loaded = LoadScanCheckpoint(path, fragments);
    QVERIFY(std::holds_alternative<LoadedCheckpoint>(loaded));
    const ScanIdentity& identity = std::get<LoadedCheckpoint>(loaded).identity;
    QCOMPARE(identity.source, std::filesystem::absolute(kEndlessImage).string());
    QCOMPARE(identity.options.endSector, window_.Find<QLineEdit>("edtend")->text().toLongLong());
    QCOMPARE(identity.options.step, window_.Find<QLineEdit>("edtsecs")->text().toLongLong());

    // The window's next scan keeps the same file, and removes it as it completes.
    window_.ChooseImage(kDatabaseImage, false);
    window_.Find<QAction>("N2")->trigger();
    QVERIFY(finished.wait());
    QCOMPARE(window_.form->CoreSession().fragments.Count(), std::size_t{2});
    QVERIFY(!std::filesystem::exists(path));
}

void ScanCheckpointTest::openedCheckpointContinuesTheScanToTheFragmentsOfAWholeScan() {
    const ScanOptions options = WindowOptions();
    const std::filesystem::path path = CheckpointBetweenPieces(options);
    FragmentList kept;
    const auto loaded = LoadScanCheckpoint(path, kept);
    QVERIFY(std::holds_alternative<LoadedCheckpoint>(loaded));
    // Where the continued scan begins: past the first piece, which a scan from the start would
    // record a second time.
    QVERIFY(std::get<LoadedCheckpoint>(loaded).progress.position >= kStopBetweenPieces);
    QCOMPARE(Lines(kept), QStringList{throughLines_.front()});
    window_.Find<QLineEdit>("edtbegin")->setText("5"); // the checkpoint's options are shown again

    QSignalSpy finished(window_.form.get(), &TForm1::RunsFinished);
    const qsizetype questionsBefore = window_.dialogs.questions.size();
    Open(path);
    QVERIFY(window_.form->RunActive());
    QVERIFY(!window_.Find<QPushButton>("btnscan")->isEnabled());
    QCOMPARE(window_.Find<QLineEdit>("edtbegin")->text(), "0");
    QVERIFY(finished.wait());

    QCOMPARE(Lines(window_.form->CoreSession().fragments), throughLines_);
    QCOMPARE(window_.form->CoreSession().pageOrderIndex.Count(), std::size_t{2});
    QVERIFY(window_.dialogs.messages.isEmpty());
    // No content file is asked for: the scan runs.
    QCOMPARE(window_.dialogs.questions.size(), questionsBefore);
    QVERIFY(!std::filesystem::exists(path)); // completed: the list is whole
}

void ScanCheckpointTest::checkpointThatCannotContinueIsRefusedWithTheListUntouched_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("message");
    QTest::newRow("no source chosen") << "" << false << "请先选择此扫描检查点的数据源：/";
    QTest::newRow("another source") << kEndlessImage << false
                                    << "此扫描检查点不属于所选的数据源：the checkpoint was kept for source /";
    QTest::newRow("damaged") << kDatabaseImage << true << "holds 2 fragment lines, not 1";
}

void ScanCheckpointTest::checkpointThatCannotContinueIsRefusedWithTheListUntouched() {
    QFETCH(QString, source);
    QFETCH(bool, damaged);
    QFETCH(QString, message);
    const std::filesystem::path path = CheckpointBetweenPieces(WindowOptions());
    if (damaged) {
        // Its last fragment line twice: more lines than its header counts.
        const std::vector<std::uint8_t> bytes = fixtures::ReadBytes(path);
        std::string text(bytes.begin(), bytes.end());
        text += text.substr(text.rfind('\n', text.size() - 3) + 1);
        fixtures::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // A window whose list holds a line of its own, with the source of the row chosen.
    window_.Close();
    OpenWindow();
    if (!source.isEmpty())
        window_.ChooseImage(source, false);
    window_.form->CoreSession().fragments.Append("7|0|16|8|3|4| |Y|");

    Open(path);
    QCOMPARE(window_.dialogs.messages.size(), 1);
    QVERIFY2(window_.dialogs.messages[0].text.contains(message),
             qPrintable(window_.dialogs.messages[0].text));
    QVERIFY(!window_.form->RunActive());
    QCOMPARE(Lines(window_.form->CoreSession().fragments), QStringList{"7|0|16|8|3|4| |Y|"});
    QVERIFY(std::filesystem::exists(path));
}

} // namespace vorthal::testing

int vorthal::testing::RunScanCheckpointTests(int argc, char* argv[]) {
    ScanCheckpointTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "scan_checkpoint_test.moc"
