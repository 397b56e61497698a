// The entries of the fragment list's menu that read fragments again or add them to the chain:
// extraction to files (one per fragment, or one combined), the name held in page 32, the log
// sequence number of file header pages, and adding ticked fragments to the combination list.
#include <QAction>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/fragment_table_model.h"
#include "tests/app/app_test_suites.h"
#include "tests/app/recovery_image.h"
#include "tests/app/recovery_steps.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::testing {
namespace {

const char* const kImage = "recovery.img";

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

class ExtractionEntriesTest : public QObject {
    Q_OBJECT

  private:
    WindowHarness window_;
    RecoverySteps steps_{window_};
    const RecoveryImage image_;
    const fixtures::TempDir folder_;

    QAbstractItemModel* Rows() { return window_.Find<QTreeView>("ListView2")->model(); }
    // Ticks the rows of the fragments that start at these sectors.
    void Tick(std::initializer_list<const char*> startSectors) {
        for (int row = 0; row < Rows()->rowCount(); ++row) {
            const QString start = Rows()->index(row, kColumnStartSector).data().toString();
            if (std::find(startSectors.begin(), startSectors.end(), start) != startSectors.end())
                Rows()->setData(Rows()->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        }
    }
    QStringList MessageTexts() {
        QStringList texts;
        for (const ShownMessage& message : window_.dialogs.messages)
            texts << message.text;
        return texts;
    }
    QString PathIn(const char* name) { return QString::fromStdString((folder_ / name).string()); }

  private slots:
    void init() {
        window_.Open([this](TestDevicePlatform& platform) {
            platform.fake.opener.AddPath(kImage, {image_.Bytes(), {}, 0});
        });
        steps_.Scan(kImage);
        window_.dialogs = ScriptedDialogs();
    }
    void cleanup() { window_.Close(); }

    void eachTickedFragmentToAFileNamedByItsStart() {
        Tick({"12000", "16000"});
        window_.dialogs.answers << false; // one file per fragment
        window_.dialogs.paths << QString::fromStdString(folder_.path().string());
        window_.Find<QAction>("N9")->trigger();
        QCOMPARE(window_.dialogs.questions,
                 QStringList{"数据文件类型选择: 组合保存成一个文件选是，保存为多个文件选否"});
        QCOMPARE(MessageTexts(), QStringList{"保存完毕"});
        QVERIFY(FileBytes(folder_ / "12000.hex") == image_.Sectors(12000, 80 * kSectorsPerPage));
        QVERIFY(FileBytes(folder_ / "16000.hex") == image_.Sectors(16000, 120 * kSectorsPerPage));
    }

    // Pages 0 to 32 and 40 to 119, with zero pages for the gap: the file's own first 120 pages,
    // since its pages 33 to 39 are free and zero.
    void tickedFragmentsCombinedWithTheGapAsZeroPages() {
        Tick({"10000", "12000"});
        window_.dialogs.answers << true << true; // one file; check the page numbers
        window_.dialogs.paths << PathIn("combined");
        window_.Find<QAction>("N9")->trigger();
        QCOMPARE(window_.dialogs.fileDialogTitles, QStringList{"组合文件"});
        QCOMPARE(MessageTexts(), QStringList{"保存完毕"});
        const std::vector<fixtures::Page> firstPages(image_.FilePages().begin(),
                                                     image_.FilePages().begin() + 120);
        QVERIFY(FileBytes(folder_ / "combined") == fixtures::JoinPages(firstPages));
    }

    void nameFromPage32AndLogSequenceNumbers() {
        Tick({"10000"});
        window_.Find<QAction>("N17")->trigger();
        QCOMPARE(MessageTexts(), QStringList{"C:\\Data\\fixture.mdf"});

        window_.dialogs = ScriptedDialogs();
        const QStringList memosBefore = steps_.Column("ListView2", kColumnMemo);
        window_.Find<QAction>("N18")->trigger();
        QCOMPARE(MessageTexts(), QStringList{"处理完毕"});
        const QStringList memos = steps_.Column("ListView2", kColumnMemo);
        const QStringList beginPages = steps_.Column("ListView2", kColumnBeginPage);
        for (int row = 0; row < memos.size(); ++row) {
            if (beginPages[row] != "0") {
                QCOMPARE(memos[row], memosBefore[row]);
                continue;
            }
            const QString lsn = memos[row].mid(memosBefore[row].trimmed().size() + 1);
            QVERIFY2(memos[row].startsWith(memosBefore[row].trimmed() + " ") &&
                         QRegularExpression("^[0-9A-F]{20}$").match(lsn).hasMatch(),
                     qPrintable(memos[row]));
        }
        // Only the view shows it: the fragment lines keep their memos.
        const FragmentList& fragments = window_.form->CoreSession().fragments;
        for (std::size_t line = 0; line < fragments.Count(); ++line)
            QVERIFY(!QString::fromStdString(std::string(fragments.Field(line, kFieldMemo)))
                         .contains(' ' + memos[0].right(20)));
    }

    void tickedFragmentsJoinTheCombinationList() {
        Tick({"16000", "12000"});
        window_.Find<QAction>("N16")->trigger();
        QCOMPARE(steps_.Column("ListView4", kColumnStartSector), (QStringList{"12000", "16000"}));
        Tick({"12000"}); // already in the list: only the refill
        window_.Find<QAction>("N16")->trigger();
        QCOMPARE(steps_.Column("ListView4", kColumnStartSector), (QStringList{"12000", "16000"}));
        QVERIFY(MessageTexts().isEmpty());
    }
};

int RunExtractionEntriesTests(int argc, char* argv[]) {
    ExtractionEntriesTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace vorthal::testing

#include "extraction_entries_test.moc"
