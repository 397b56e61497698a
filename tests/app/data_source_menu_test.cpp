// The data-source menu of the source field: its entries from the machine's drives and volumes,
// and what choosing each kind of source shows in the fields of tab I.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "tests/app/app_test_suites.h"
#include "tests/app/window_harness.h"
#include "tests/fixtures/boot_sectors.h"

namespace vorthal::testing {
namespace {

// A FAT32 partition image of 8,192 sectors: 32 reserved sectors, 1,000 sectors per FAT, 8 per cluster.
std::vector<std::uint8_t> Fat32Image() {
    // The image is all zeros apart from the boot sector copied in below.
    std::vector<std::uint8_t> image(std::size_t{8192} * kSectorSize, 0);
    const std::vector<std::uint8_t> boot = fixtures::Fat32BootSector(8, 32, 1000, 8192);
    std::copy(boot.begin(), boot.end(), image.begin());
    return image;
}

struct Fields {
    // The texts of the source, begin, end, sector-step and file-system fields, in the order Shown
    // reads them.
    QString source, begin, end, secs, fileSystem;
    bool freeSpaceChecked, freeSpaceEnabled;
};

} // namespace

class DataSourceMenuTest : public QObject {
    Q_OBJECT

  private:
    WindowHarness window_;
    // Widgets are looked up by object name on every call, so each read reflects the window as it
    // is at that moment.
    Fields Shown() {
        return {window_.Find<QLineEdit>("edtDataStr")->text(),
                window_.Find<QLineEdit>("edtbegin")->text(),
                window_.Find<QLineEdit>("edtend")->text(),
                window_.Find<QLineEdit>("edtsecs")->text(),
                window_.Find<QLabel>("label5")->text(),
                window_.Find<QCheckBox>("chkfreespace")->isChecked(),
                window_.Find<QCheckBox>("chkfreespace")->isEnabled()};
    }
    // Fields are compared one at a time, so a failure names the field that differs.
    void CompareFields(const Fields& expected) {
        const Fields shown = Shown();
        QCOMPARE(shown.source, expected.source);
        QCOMPARE(shown.begin, expected.begin);
        QCOMPARE(shown.end, expected.end);
        QCOMPARE(shown.secs, expected.secs);
        QCOMPARE(shown.fileSystem, expected.fileSystem);
        QCOMPARE(shown.freeSpaceChecked, expected.freeSpaceChecked);
        QCOMPARE(shown.freeSpaceEnabled, expected.freeSpaceEnabled);
    }

  private slots:
    // Every test gets a freshly opened window with the same fake machine. sda's 2,048,000 sectors
    // × 512 bytes give 0.98 GB, and sdc's 2,000,000 give 976.56 MB. sdc1 is a volume of size 0.
    void init() {
        window_.Open([](TestDevicePlatform& platform) {
            platform.fake.AddDrive({0, "/dev/sda", {0, 2048000}});
            platform.fake.AddDrive({2, "/dev/sdc", {DriveParameters::kRemovableFlag, 2000000}});
            platform.fake.AddVolume({1, "/dev/sda1", "data", "vfat"}, std::int64_t{8192} * 512,
                                    {Fat32Image(), {}, 0});
            platform.fake.AddVolume({2, "/dev/sdc1", "", ""}, 0);
            platform.fake.opener.AddPath("fat32.img", {Fat32Image(), {}, 0});
            // This image is set up so that its sector 0 cannot be read, as the last test expects.
            platform.fake.opener.AddPath("unreadable.img", {std::vector<std::uint8_t>(4096, 0), {0}, 0});
        });
    }
    void cleanup() { window_.Close(); }

    void menuListsImageDrivesAndVolumes() {
        QStringList captions;
        // Separators are written as "-", so the order of the groups is checked as well as the
        // captions.
        for (const QAction* entry : window_.Find<QMenu>("pm1")->actions())
            captions << (entry->isSeparator() ? "-" : entry->text());
        // The volume label "data" is shown in upper case.
        QCOMPARE(captions,
                 (QStringList{"打开镜像文件", "-", "本地磁盘 0 (0.98 GB) ", "可移动存储 2 (976.56 MB) ", "-",
                              "逻辑分区 /dev/sda1 [DATA] ", "逻辑分区 /dev/sdc1 [] "}));
    }

    void choosingADriveShowsTheWholeDisk() {
        // pm1Drive1 is the second drive entry, the removable sdc.
        window_.Find<QAction>("pm1Drive1")->trigger();
        // A whole disk is shown from sector 0 to its sector count, with a step of 1 sector, no
        // file system, and free space unticked and disabled.
        CompareFields({"可移动存储 2 (976.56 MB) ", "0", "2000000", "1", "", false, false});
        QCOMPARE(window_.form->CoreSession().dataSource.devicePath, "/dev/sdc");
    }

    void choosingAVolumeShowsItsClusterArea() {
        window_.Find<QAction>("pm1Volume0")->trigger();
        // The cluster area starts after 32 reserved sectors and two FATs of 1000 sectors each: 32
        // + 2 × 1000 = 2032. The step is the 8 sectors of a cluster.
        CompareFields(
            {"/dev/sda1 [DATA]", "2032", QString::number(2032 + 8192 - 1), "8", "FAT32", true, true});
        QVERIFY(window_.dialogs.messages.isEmpty());
    }

    void aVolumeWithoutMediumIsRefused() {
        // A drive is chosen first, so after the refusal the fields can be seen to still show that
        // drive.
        window_.Find<QAction>("pm1Drive0")->trigger();
        window_.Find<QAction>("pm1Volume1")->trigger();
        QCOMPARE(window_.dialogs.messages.size(), 1);
        QCOMPARE(window_.dialogs.messages[0].text, "分区无效！");
        QCOMPARE(window_.dialogs.messages[0].icon, MessageIcon::Warning);
        CompareFields({"本地磁盘 0 (0.98 GB) ", "0", "2048000", "1", "", false, false});
    }

    void driveThatCannotBeOpenedSaysWhy() {
        // The fake refuses to open the device and supplies the reason text shown to the operator.
        window_.platform->fake.answering = false;
        window_.platform->fake.notAnsweringReason =
            "/dev/sda: Permission denied: run as root or as a member of "
            "the disk group";
        window_.Find<QAction>("pm1Drive0")->trigger();
        QCOMPARE(window_.dialogs.messages.size(), 1);
        // The message is the caption of the drive, then the reason on its own line.
        QCOMPARE(window_.dialogs.messages[0].text.split('\n'),
                 (QStringList{"磁盘无法访问：本地磁盘 0 (0.98 GB) ",
                              "/dev/sda: Permission denied: run as root or as a member of the disk group"}));
        QVERIFY(!window_.form->CoreSession().dataSource.sourceChosen);
    }

    void imageAnsweredAsPartitionOrWholeDisk() {
        // Answering yes treats the image as a partition, so the boot sector is read for the
        // cluster area.
        window_.ChooseImage("fat32.img", true);
        QCOMPARE(window_.dialogs.questions,
                 QStringList{"数据文件类型选择: 此镜像文件是逻辑分区镜像请选是，是整个磁盘镜像请选否"});
        QVERIFY(window_.dialogs.fileDialogTitles == QStringList{"打开镜像文件"});
        CompareFields({"fat32.img", "2032", "8192", "8", "FAT32", true, true}); // the scan ends with the file

        window_.ChooseImage("fat32.img", false);
        // Answering no shows the image as a whole disk, like the drive case, and the source still
        // counts as chosen.
        CompareFields({"fat32.img", "0", "8192", "1", "", false, false});
        QVERIFY(window_.form->CoreSession().dataSource.sourceChosen);
    }

    // The operator sees which file the question is about, and that free space is not offered
    // until the answer says the image holds a partition.
    void imageFieldsAreShownBeforeTheQuestion() {
        window_.Find<QAction>("pm1Volume0")->trigger(); // free space offered and ticked
        Fields whileAsked{};
        // The hook runs while the question is open, capturing what the operator sees before
        // answering.
        window_.dialogs.beforeAnswer = [&] { whileAsked = Shown(); };
        window_.ChooseImage("fat32.img", true);
        QCOMPARE(whileAsked.source, "fat32.img");
        QVERIFY(!whileAsked.freeSpaceChecked);
        QVERIFY(!whileAsked.freeSpaceEnabled);
        CompareFields({"fat32.img", "2032", "8192", "8", "FAT32", true, true});
    }

    void cancelledImageDialogChangesNothing() {
        // N7 opens the image dialog. No file is scripted, so it is cancelled and no question
        // follows.
        window_.Find<QAction>("N7")->trigger(); // nothing scripted: the dialog is cancelled
        QCOMPARE(window_.dialogs.fileDialogTitles.size(), 1);
        QVERIFY(window_.dialogs.questions.isEmpty());
        QVERIFY(!window_.form->CoreSession().dataSource.sourceChosen);
        QCOMPARE(window_.Find<QLineEdit>("edtDataStr")->text(),
                 "......右键设置数据源(RIGHT CLICK TO CHOOSE DS )......");
    }

    void unreadableBootSectorOfAPartitionImage() {
        window_.ChooseImage("unreadable.img", true);
        // The failed read of sector 0 is logged to Memo1 before the warning appears.
        QCOMPARE(window_.Find<QPlainTextEdit>("Memo1")->toPlainText(), "512error 读取sec0");
        QCOMPARE(window_.dialogs.messages.size(), 1);
        QCOMPARE(window_.dialogs.messages[0].text, "取分区信息失败2");
        QCOMPARE(window_.Find<QLineEdit>("edtDataStr")->text(), "unreadable.img");
        // Free space stays enabled but unticked after the boot sector fails to read.
        QVERIFY(window_.Find<QCheckBox>("chkfreespace")->isEnabled());
        QVERIFY(!window_.Find<QCheckBox>("chkfreespace")->isChecked());
    }
};

} // namespace vorthal::testing

int vorthal::testing::RunDataSourceMenuTests(int argc, char* argv[]) {
    DataSourceMenuTest test;
    // qExec returns the number of failed test functions of this class; main adds it to its exit
    // status.
    return QTest::qExec(&test, argc, argv);
}

#include "data_source_menu_test.moc"
