// The Qt test classes of the window, each run by app_tests_main.cpp in one process.
#pragma once

namespace vorthal::testing {

int RunMainWindowTests(int argc, char* argv[]);
int RunWindowObserverTests(int argc, char* argv[]);
int RunScanRunTests(int argc, char* argv[]);
int RunScanCheckpointTests(int argc, char* argv[]);
int RunDataSourceMenuTests(int argc, char* argv[]);
int RunFragmentListTests(int argc, char* argv[]);
int RunQtDialogsTests(int argc, char* argv[]);
int RunRecoveryTests(int argc, char* argv[]);
int RunSuccessorDialogTests(int argc, char* argv[]);
int RunExtractionEntriesTests(int argc, char* argv[]);

} // namespace vorthal::testing
