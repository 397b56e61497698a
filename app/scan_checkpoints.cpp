/*
 * Ties the window's scans to checkpoint files. NewScan gives every scan the one file this window
 * keeps. Open loads a checkpoint, checks it against the chosen source, puts its fragments in the
 * session and returns where that scan stood. RunCheckpointedScan runs a scan on the worker with a
 * ScanCheckpointFile attached, then either removes the file or names it in the log.
 * WindowScanIdentity is the identity written into checkpoints and also the one opened checkpoints
 * are compared with, so both name the source the same way.
 */
#include "app/scan_checkpoints.h"

#include <QDateTime>
#include <QStandardPaths>

#include <chrono>
#include <system_error>

namespace vorthal {
namespace {

// As often as `vorthal-cli scan` keeps its checkpoint by default.
constexpr std::chrono::minutes kCheckpointInterval{1};

const char* const kCheckpointKeptLine = "扫描检查点已保存，可用“打开扫描信息文件(OPEN)”继续扫描：";
const char* const kChooseSourceFirst = "请先选择此扫描检查点的数据源：";
const char* const kOtherSource = "此扫描检查点不属于所选的数据源：";

// Goes through UTF-16 rather than a narrow string, so std::filesystem converts the characters
// instead of reading UTF-8 bytes in the narrow path encoding.
std::filesystem::path PathOf(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

ScanIdentity WindowScanIdentity(const DataSourceState& source, const ScanOptions& options) {
    std::error_code error;
    // Uses the error_code overload: when the absolute path cannot be formed, the path exactly as
    // chosen names the source, and no exception is thrown.
    const std::filesystem::path absolute = std::filesystem::absolute(source.devicePath, error);
    return {error ? source.devicePath : absolute.string(), source.readBound, options};
}

std::filesystem::path WindowScanCheckpoints::DefaultFolder() {
    return PathOf(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)) / "checkpoints";
}

CheckpointedScan WindowScanCheckpoints::NewScan(const ScanOptions& options) {
    // current_ is only set here when empty, so later scans reuse the same file and each one
    // overwrites the checkpoint of the one before.
    if (current_.empty()) {
        // Named by the time of the window's first scan, so that two windows keep two files.
        const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
        current_ = folder_ / PathOf("scan-" + stamp + ".checkpoint");
    }
    // No resumeFrom: a new scan starts from the beginning of the source.
    return {options, current_, std::nullopt};
}

std::variant<CheckpointedScan, std::string> WindowScanCheckpoints::Open(const std::filesystem::path& path,
                                                                        Session& session) {
    // The loaded fragments reach the session only after every check passes, so a refused
    // checkpoint leaves the list untouched.
    FragmentList fragments;
    std::variant<LoadedCheckpoint, std::string> loaded = LoadScanCheckpoint(path, fragments);
    if (const std::string* why = std::get_if<std::string>(&loaded))
        return *why;
    const LoadedCheckpoint& saved = std::get<LoadedCheckpoint>(loaded);
    if (!session.dataSource.sourceChosen)
        return kChooseSourceFirst + saved.identity.source;
    // Built with the checkpoint's own options, because the scan that continues is the saved one,
    // not one with the window's current options.
    const ScanIdentity chosen = WindowScanIdentity(session.dataSource, saved.identity.options);
    if (const std::optional<std::string> mismatch = CheckpointMismatch(saved.identity, chosen))
        return kOtherSource + *mismatch;
    current_ = path;
    if (const std::optional<ScanInfoError> error = session.ReplaceFragments(std::move(fragments)))
        return error->Describe();
    return CheckpointedScan{saved.identity.options, path, saved.progress};
}

ScanEnd RunCheckpointedScan(Session& session, const CheckpointedScan& scan, ScanObserver& observer) {
    const auto warn = [&observer](const std::string& line) { observer.AppendLog(LogPane::Scan, line); };
    // Asked before any folder is created, so a refused path causes no directories to be made.
    const std::optional<std::string> refusal = session.OutputRefusal(scan.checkpoint);
    std::error_code ignored;
    if (!refusal)
        std::filesystem::create_directories(scan.checkpoint.parent_path(), ignored);
    ScanCheckpointFile checkpoint(scan.checkpoint, WindowScanIdentity(session.dataSource, scan.options),
                                  session.fragments, kCheckpointInterval, warn);
    // With a refusal the continuation carries no checkpoint, so nothing is written, but resumeFrom
    // still applies.
    const ScanContinuation continuation{scan.resumeFrom, refusal ? nullptr : &checkpoint};
    const auto sayWhereKept = [&] {
        // Named only once at least one save happened, so a scan stopped before its first write
        // does not point at a file that was never made.
        if (checkpoint.Saved() > 0)
            warn(kCheckpointKeptLine + scan.checkpoint.string());
    };
    ScanEnd end = ScanEnd::kInvalidOptions;
    try {
        end = session.RunScan(scan.options, observer, continuation);
    } catch (...) {
        sayWhereKept();
        throw;
    }
    // After RunScan, which begins with a clear log.
    if (refusal)
        warn("cannot keep the scan's checkpoint: " + *refusal);
    else if (end == ScanEnd::kCompleted)
        checkpoint.Remove();
    else
        sayWhereKept();
    return end;
}

} // namespace vorthal
