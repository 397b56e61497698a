// The checkpoint of a long scan, kept beside its scan info file: which source and options the
// scan runs with, where it stands, and the fragments recorded so far (as scan info lines). A
// scan killed at any moment continues from its last checkpoint and ends with the same fragments
// as a scan that ran through. Written atomically: a checkpoint is either the previous one or
// the new one, never half of either.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "catalogue/scan_info_file.h"
#include "scan/fragment_list.h"
#include "scan/scan_loop.h"

namespace vorthal {

// What a checkpoint belongs to: the scan's source as the operator named it, its size, and the
// options of the scan.
struct ScanIdentity {
    std::string source;
    SectorNumber sourceSectors = 0;
    ScanOptions options;
};

// The checkpoint file of a scan info file: the same path with ".checkpoint" added.
std::filesystem::path CheckpointPathFor(const std::filesystem::path& scanInfoPath);

// Writes the checkpoint; nothing on success, otherwise why not (the previous one then stays).
std::optional<std::string> SaveScanCheckpoint(const std::filesystem::path& path, const ScanIdentity& identity,
                                              const ScanProgress& progress, const FragmentList& fragments);

struct LoadedCheckpoint {
    ScanIdentity identity;
    ScanProgress progress;
};

// Whether the file begins as a checkpoint does (and is no scan info file).
bool IsScanCheckpoint(const std::filesystem::path& path);

// Reads a checkpoint; its fragment lines go to `fragments`, which is left as it was on an error.
std::variant<LoadedCheckpoint, std::string> LoadScanCheckpoint(const std::filesystem::path& path,
                                                               FragmentList& fragments);

// Why a checkpoint cannot continue the scan described by `wanted` (another source, another size,
// other options), naming the first difference; nothing when it can.
std::optional<std::string> CheckpointMismatch(const ScanIdentity& saved, const ScanIdentity& wanted);

// Checkpoints to a file, at most once per `interval` (zero: whenever the scan asks), the first
// one `interval` after the file object is made, and always when the scan stops or fails. A
// checkpoint at the start would hold nothing that a fresh scan does not redo, and its flush to
// disk would hold up the scan. A checkpoint that cannot be written is said once through
// `warn`; the scan goes on.
class ScanCheckpointFile final : public ScanCheckpoints {
  public:
    using Warn = std::function<void(const std::string&)>;

    ScanCheckpointFile(std::filesystem::path path, ScanIdentity identity, const FragmentList& fragments,
                       std::chrono::milliseconds interval, Warn warn);

    bool Due() override;
    void Save(const ScanProgress& progress) override;

    // Removes the checkpoint once the scan info file holds the finished scan.
    void Remove();
    std::int64_t Saved() const { return saved_; }

  private:
    std::filesystem::path path_;
    ScanIdentity identity_;
    const FragmentList& fragments_;
    std::chrono::milliseconds interval_;
    Warn warn_;
    std::chrono::steady_clock::time_point last_;
    std::int64_t saved_ = 0;
    bool warned_ = false;
};

} // namespace vorthal
