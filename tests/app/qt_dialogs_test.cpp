// The program's own dialogs: Qt's texts in Chinese, the image filter as the file dialog shows and
// applies it, and file dialogs that open in the folder used last. Modal dialogs are answered from
// a timer that fires inside their event loop.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "app/data_source_tab.h"
#include "app/qt_dialogs.h"
#include "tests/app/app_test_suites.h"
#include "tests/fixtures/disk_images.h"

namespace vorthal::testing {
namespace {

// Runs `answer` on the file dialog that the next modal call opens.
void AnswerNextFileDialog(std::function<void(QFileDialog&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            qFatal("no file dialog is open");
        answer(*dialog);
    });
}

// Chooses `path` in the next file dialog and reports the folder it opened in.
void ChooseInNextFileDialog(const QString& path, QString* openedIn) {
    AnswerNextFileDialog([path, openedIn](QFileDialog& dialog) {
        *openedIn = dialog.directory().absolutePath();
        dialog.selectFile(path);
        static_cast<QDialog&>(dialog).accept(); // as the dialog's own button does
    });
}

QString PathIn(const fixtures::TempDir& folder, const char* name) {
    return QString::fromStdString((folder / name).string());
}

} // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void standardButtonsSpeakChinese() {
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), "取消");
        QVERIFY2(box.button(QDialogButtonBox::Yes)->text().startsWith("是"),
                 qPrintable(box.button(QDialogButtonBox::Yes)->text()));
        QVERIFY(box.button(QDialogButtonBox::No)->text().startsWith("否"));
    }

    // Each caption names its patterns once, and the patterns select the image files.
    void imageFilterShowsAndAppliesItsPatterns() {
        const fixtures::TempDir folder;
        for (const char* name : {"disk.img", "card.bin", "notes.txt"})
            std::ofstream((folder / name).string()) << "x";
        QFileDialog dialog(nullptr, "打开镜像文件", QString::fromStdString(folder.path().string()),
                           kImageFileFilter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.nameFilters(), (QStringList{"镜像文件(*.hdd *.img *.dsr *.bin)", "所有文件(*)"}));
        dialog.show();
        auto* files = dialog.findChild<QListView*>("listView");
        QVERIFY(files != nullptr);
        const auto shown = [files] {
            QStringList names;
            for (int row = 0; row < files->model()->rowCount(files->rootIndex()); ++row)
                names << files->model()->index(row, 0, files->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        QTRY_COMPARE(shown(), (QStringList{"card.bin", "disk.img"}));
        dialog.selectNameFilter("所有文件(*)");
        QTRY_COMPARE(shown(), (QStringList{"card.bin", "disk.img", "notes.txt"}));
    }

    void fileDialogsOpenInTheFolderUsedLast() {
        const fixtures::TempDir images;
        const fixtures::TempDir saves;
        std::ofstream((images / "disk.img").string()) << "x";
        QtDialogs dialogs;
        QString openedIn;

        ChooseInNextFileDialog(PathIn(images, "disk.img"), &openedIn);
        QCOMPARE(dialogs.GetOpenFileName("打开镜像文件", kImageFileFilter), PathIn(images, "disk.img"));

        ChooseInNextFileDialog(PathIn(saves, "scan.info"), &openedIn);
        QCOMPARE(dialogs.GetSaveFileName("保存扫描信息", QString()), PathIn(saves, "scan.info"));
        QCOMPARE(openedIn, QString::fromStdString(images.path().string()));

        AnswerNextFileDialog([&](QFileDialog& dialog) {
            openedIn = dialog.directory().absolutePath();
            dialog.reject();
        });
        QCOMPARE(dialogs.GetExistingDirectory("保存目录"), QString());
        QCOMPARE(openedIn, QString::fromStdString(saves.path().string()));
    }
};

int RunQtDialogsTests(int argc, char* argv[]) {
    QtDialogsTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace vorthal::testing

#include "qt_dialogs_test.moc"
