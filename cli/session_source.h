// The Session that the workflow commands of vorthal-cli (files, recover) work on: a data
// source chosen as `info` chooses it and scanned with the window's defaults and the scan
// options, or a saved scan info file read from a fragment content file or from its source.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "cli/scan_arguments.h"
#include "disk/deadline_sector_device.h"
#include "workflow/session.h"

namespace vorthal::cli {

// A session over the machine's devices, each read with this deadline.
std::unique_ptr<Session> NewSession(std::chrono::milliseconds readDeadline = kDefaultReadDeadline);

// Chooses `source` for the session (throws CommandFailure when it cannot be used).
void ChooseSessionSource(Session& session, const std::string& source, std::optional<bool> kindIsPartition);

// Scans the chosen source with the scan options that ScanOptionsFrom makes of `arguments`; the
// file-system records are read with the scan unless --no-fs-records. Throws CommandFailure
// unless the scan reached its end.
void ScanSession(Session& session, const ScanArguments& arguments, const ScanContinuation& continuation = {});

// Opens a saved scan: the scan info file, then the content file or the source its fragments
// are read from (at most one of the two); with a source and `fileSystemRecords`, the source's
// file-system records are looked for too. Throws CommandFailure with the reason.
void OpenSavedScan(Session& session, const std::string& scanInfo, const SavedScanArguments& from,
                   std::optional<bool> kindIsPartition, bool fileSystemRecords);

// Throws CommandFailure when one of the (non-empty) paths may not be written while the session
// reads its sources.
void RefuseOutputs(const Session& session, std::initializer_list<std::string> outputs);

} // namespace vorthal::cli
