// The checkpoints of the scans the window runs. Every scan started from the window keeps one, in
// a file of the program's data folder named when the window first scans: written at least once a
// minute, on STOP and when a read ends the scan, and removed when a scan completes (the list is
// then whole, for SAVE). OPEN of a checkpoint file, kept by the window or by `vorthal-cli scan`,
// puts its fragments in the list and continues its scan, which then keeps that file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "catalogue/scan_checkpoint.h"
#include "scan/scan_loop.h"
#include "workflow/session.h"

namespace vorthal {

// A scan for the worker: its options, the checkpoint it keeps and, when it continues an earlier
// scan, where that one stood.
struct CheckpointedScan {
    ScanOptions options;
    std::filesystem::path checkpoint;
    std::optional<ScanProgress> resumeFrom;
};

// The checkpoint of a source chosen in the window: the source as its device or image path.
ScanIdentity WindowScanIdentity(const DataSourceState& source, const ScanOptions& options);

class WindowScanCheckpoints {
  public:
    // "checkpoints" in the program's writable data folder.
    static std::filesystem::path DefaultFolder();

    explicit WindowScanCheckpoints(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // A scan with the window's options, keeping the window's checkpoint file.
    CheckpointedScan NewScan(const ScanOptions& options);

    // OPEN of a checkpoint: when it reads whole and belongs to the chosen source, its fragments
    // replace the list (as those of a scan info file do) and its scan is returned to be
    // continued; otherwise why not, in one line, and the list stays as it was.
    std::variant<CheckpointedScan, std::string> Open(const std::filesystem::path& path, Session& session);

  private:
    std::filesystem::path folder_;
    // The file this window's scans keep; empty until the first scan or OPEN.
    std::filesystem::path current_;
};

// On the worker: the scan, with its checkpoint. A checkpoint that may not or cannot be written is
// said in the scan's log and the scan goes on without; one kept for a scan that did not complete
// is named in the log, for OPEN to continue it.
ScanEnd RunCheckpointedScan(Session& session, const CheckpointedScan& scan, ScanObserver& observer);

} // namespace vorthal
