// Runs every test class of the window; the exit status is the number of failed tests.
#include <QApplication>
#include <QTemporaryDir>

#include "app/application.h"
#include "tests/app/app_test_suites.h"

int main(int argc, char* argv[]) {
    // The checkpoints of the window's scans go to this run's own data folder.
    const QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QApplication application(argc, argv);
    vorthal::SetUpApplication(application); // as the program does: title and caption font
    int failures = 0;
    failures += vorthal::testing::RunMainWindowTests(argc, argv);
    failures += vorthal::testing::RunWindowObserverTests(argc, argv);
    failures += vorthal::testing::RunScanRunTests(argc, argv);
    failures += vorthal::testing::RunScanCheckpointTests(argc, argv);
    failures += vorthal::testing::RunDataSourceMenuTests(argc, argv);
    failures += vorthal::testing::RunFragmentListTests(argc, argv);
    failures += vorthal::testing::RunQtDialogsTests(argc, argv);
    failures += vorthal::testing::RunRecoveryTests(argc, argv);
    failures += vorthal::testing::RunSuccessorDialogTests(argc, argv);
    failures += vorthal::testing::RunExtractionEntriesTests(argc, argv);
    return failures;
}
