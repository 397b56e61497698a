/*
 * Keeps a scan's resumable state in a text file: a fixed first line, one "key value" header line
 * per HeaderKey in enum order, then every FragmentList line enciphered with kScanInfoKey, each
 * line ended by CRLF. Loading reverses this: the first line and each key prefix are checked in
 * order, the numbers are parsed and range-checked, and the fragment lines are read by
 * ReadScanInfo, whose count must equal the "lines" value. CheckpointMismatch then decides whether
 * the loaded identity fits the scan about to run. ScanCheckpointFile drives periodic saving: the
 * caller asks Due and then calls Save, which rewrites the whole file and warns at most once.
 */
#include "catalogue/scan_checkpoint.h"

#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "catalogue/text_cipher.h"
#include "scan/fragment_line.h"

namespace vorthal {
namespace {

// The loader compares the whole first line with this text, so a file whose first line differs in
// any way is refused.
constexpr const char* kFirstLine = "vorthal scan checkpoint 1";

// The header after the first line: one "key value" line each, in this order.
enum HeaderKey {
    kSource,
    kSourceSectors,
    kBegin,
    kEnd,
    kStep,
    kFreeSpaceOnly,
    kLimitBeginPage,
    kMaxBeginPage,
    kFileNumber,
    kPosition,
    kRunEnd,
    kFragmentNumber,
    kLines,
    kHeaderKeys
};
// Indexed by HeaderKey, so order and count must match the enum; writer and reader both walk keys 0
// to kHeaderKeys - 1, and ReadHeader demands exactly this order.
constexpr const char* kKeyNames[kHeaderKeys] = {
    "source",          "source-sectors",   "begin",          "end",         "step",
    "free-space-only", "limit-begin-page", "max-begin-page", "file-number", "position",
    "run-end",         "fragment-number",  "lines"};

// The values in HeaderKey order, as written after "key "; flags become "1" or "0", and the last
// value is the number of fragment lines.
std::vector<std::string> HeaderValues(const ScanIdentity& identity, const ScanProgress& progress,
                                      std::size_t lines) {
    const ScanOptions& options = identity.options;
    return {identity.source,
            std::to_string(identity.sourceSectors),
            std::to_string(options.beginSector),
            std::to_string(options.endSector),
            std::to_string(options.step),
            options.freeSpaceOnly ? "1" : "0",
            options.limitBeginPage ? "1" : "0",
            std::to_string(options.maxBeginPage),
            std::to_string(options.targetFileNumber),
            std::to_string(progress.position),
            std::to_string(progress.runEnd),
            std::to_string(progress.fragmentNumber),
            std::to_string(lines)};
}

bool ReadFirstLine(std::istream& in) {
    // Bounded: a file of one endless line is no checkpoint either.
    std::array<char, 32> line{};
    in.getline(line.data(), line.size());
    const std::string_view text(line.data());
    // The CR is accepted because saving ends lines with CRLF while getline splits at LF only.
    return in && (text == kFirstLine || text == std::string(kFirstLine) + "\r");
}

// The header values of `in`, checked for their keys; nothing with `error` set otherwise.
std::optional<std::vector<std::string>> ReadHeader(std::istream& in, std::string& error) {
    if (!ReadFirstLine(in)) {
        error = "not a scan checkpoint";
        return std::nullopt;
    }
    std::string line;
    std::vector<std::string> values;
    for (int key = 0; key < kHeaderKeys; ++key) {
        const std::string prefix = std::string(kKeyNames[key]) + " ";
        if (!std::getline(in, line) || line.size() > kLongestScanInfoLine || !line.starts_with(prefix)) {
            error = "line " + std::to_string(key + 2) + ": \"" + kKeyNames[key] + "\" expected";
            return std::nullopt;
        }
        // The value may still end in CR here; LoadScanCheckpoint strips it.
        values.push_back(line.substr(prefix.size()));
    }
    return values;
}

// The numbers of the header, or the name of the first one that is not a number.
std::variant<LoadedCheckpoint, std::string> FromHeader(const std::vector<std::string>& values,
                                                       std::size_t& lines) {
    std::int64_t numbers[kHeaderKeys] = {};
    // Starts after kSource, the only text value; every other value must parse as a number.
    for (int key = kSourceSectors; key < kHeaderKeys; ++key) {
        const std::optional<std::int64_t> number = ParseInt64Text(values[static_cast<std::size_t>(key)]);
        if (!number)
            return std::string("\"") + kKeyNames[key] + "\" is not a number";
        numbers[key] = *number;
    }
    // These are the only bounds, and they make the narrowing casts below keep the value; the other
    // numbers are taken as parsed.
    if (numbers[kFileNumber] < 0 || numbers[kFileNumber] > 0xFFFF || numbers[kLines] < 0 ||
        numbers[kFragmentNumber] < 0 || numbers[kFragmentNumber] > INT32_MAX)
        return std::string("a number of the checkpoint is out of range");
    LoadedCheckpoint loaded;
    loaded.identity.source = values[kSource];
    loaded.identity.sourceSectors = numbers[kSourceSectors];
    ScanOptions& options = loaded.identity.options;
    options.beginSector = numbers[kBegin];
    options.endSector = numbers[kEnd];
    options.step = numbers[kStep];
    options.freeSpaceOnly = numbers[kFreeSpaceOnly] != 0;
    options.limitBeginPage = numbers[kLimitBeginPage] != 0;
    options.maxBeginPage = numbers[kMaxBeginPage];
    options.targetFileNumber = static_cast<std::uint16_t>(numbers[kFileNumber]);
    loaded.progress = {numbers[kPosition], numbers[kRunEnd],
                       static_cast<std::int32_t>(numbers[kFragmentNumber])};
    lines = static_cast<std::size_t>(numbers[kLines]);
    return loaded;
}

} // namespace

std::filesystem::path CheckpointPathFor(const std::filesystem::path& scanInfoPath) {
    // Appends to the whole name: "scan.txt" gives "scan.txt.checkpoint".
    return scanInfoPath.string() + ".checkpoint";
}

std::optional<std::string> SaveScanCheckpoint(const std::filesystem::path& path, const ScanIdentity& identity,
                                              const ScanProgress& progress, const FragmentList& fragments) {
    // A CR or LF would split the "source" header line and shift every key the loader expects.
    if (identity.source.find_first_of("\r\n") != std::string::npos)
        return "the source's name holds a line break";
    AtomicFile file;
    // `written` gates each later write, so writing stops at the first failure and Commit runs only
    // when all writes succeeded.
    bool written = file.Open(path) && file.Write(std::string(kFirstLine) + "\r\n");
    const std::vector<std::string> values = HeaderValues(identity, progress, fragments.Count());
    for (int key = 0; written && key < kHeaderKeys; ++key)
        written =
            file.Write(std::string(kKeyNames[key]) + " " + values[static_cast<std::size_t>(key)] + "\r\n");
    for (std::size_t i = 0; written && i < fragments.Count(); ++i)
        written = file.Write(EncipherText(fragments.Line(i), kScanInfoKey)) && file.Write("\r\n");
    if (!written || !file.Commit())
        return file.Error();
    return std::nullopt;
}

bool IsScanCheckpoint(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Only the first line is checked; a file with a bad header still passes here and fails in
    // LoadScanCheckpoint.
    return in && ReadFirstLine(in);
}

std::variant<LoadedCheckpoint, std::string> LoadScanCheckpoint(const std::filesystem::path& path,
                                                               FragmentList& fragments) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path.string();
    std::string error;
    std::optional<std::vector<std::string>> values = ReadHeader(in, error);
    if (!values)
        return path.string() + ": " + error;
    // Strips the CR that CRLF endings leave, before the numbers are parsed.
    for (std::string& value : *values)
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
    std::size_t lines = 0;
    std::variant<LoadedCheckpoint, std::string> loaded = FromHeader(*values, lines);
    if (const std::string* why = std::get_if<std::string>(&loaded))
        return path.string() + ": " + *why;
    // Reading into a local list means the caller's list is replaced only after every check, so a
    // failed load leaves it as it was.
    FragmentList read;
    // kHeaderKeys + 2 is 15, the file line where fragment lines begin after the first line and 13
    // header lines.
    if (const std::optional<ScanInfoError> lineError = ReadScanInfo(in, read, kHeaderKeys + 2))
        return path.string() + ": " + lineError->Describe();
    if (read.Count() != lines)
        return path.string() + ": holds " + std::to_string(read.Count()) + " fragment lines, not " +
               std::to_string(lines);
    fragments = std::move(read);
    return loaded;
}

std::optional<std::string> CheckpointMismatch(const ScanIdentity& saved, const ScanIdentity& wanted) {
    // Builds text such as "the checkpoint was kept for step 8, this scan has 16"; only the first
    // difference, in the order below, is reported.
    const auto differs = [](const std::string& what, const auto& was, const auto& now) {
        std::ostringstream text;
        text << "the checkpoint was kept for " << what << " " << was << ", this scan has " << now;
        return text.str();
    };
    const ScanOptions& a = saved.options;
    const ScanOptions& b = wanted.options;
    if (saved.source != wanted.source)
        return differs("source", saved.source, wanted.source);
    if (saved.sourceSectors != wanted.sourceSectors)
        return differs("a source of sectors", saved.sourceSectors, wanted.sourceSectors);
    if (a.beginSector != b.beginSector)
        return differs("begin sector", a.beginSector, b.beginSector);
    if (a.endSector != b.endSector)
        return differs("end sector", a.endSector, b.endSector);
    if (a.step != b.step)
        return differs("step", a.step, b.step);
    if (a.freeSpaceOnly != b.freeSpaceOnly)
        return differs("free space only", a.freeSpaceOnly ? "yes" : "no", b.freeSpaceOnly ? "yes" : "no");
    // The largest begin page matters only when a limit is set, so two scans without a limit match
    // whatever maxBeginPage holds.
    if (a.limitBeginPage != b.limitBeginPage || (a.limitBeginPage && a.maxBeginPage != b.maxBeginPage))
        return differs("largest begin page", a.limitBeginPage ? std::to_string(a.maxBeginPage) : "none",
                       b.limitBeginPage ? std::to_string(b.maxBeginPage) : "none");
    if (a.targetFileNumber != b.targetFileNumber)
        return differs("file number", a.targetFileNumber, b.targetFileNumber);
    return std::nullopt;
}

ScanCheckpointFile::ScanCheckpointFile(std::filesystem::path path, ScanIdentity identity,
                                       const FragmentList& fragments, std::chrono::milliseconds interval,
                                       Warn warn)
    : path_(std::move(path)), identity_(std::move(identity)), fragments_(fragments), interval_(interval),
      warn_(std::move(warn)), last_(std::chrono::steady_clock::now()) {}

bool ScanCheckpointFile::Due() {
    return std::chrono::steady_clock::now() - last_ >= interval_;
}

void ScanCheckpointFile::Save(const ScanProgress& progress) {
    // Set before saving, so a failing save is also tried again only after a full interval rather
    // than on every call.
    last_ = std::chrono::steady_clock::now();
    if (const std::optional<std::string> error = SaveScanCheckpoint(path_, identity_, progress, fragments_)) {
        // Only the first failure in this object's lifetime warns; later ones are silent, and
        // saved_ counts only successful saves.
        if (!warned_ && warn_)
            warn_("cannot keep the scan's checkpoint: " + *error);
        warned_ = true;
        return;
    }
    ++saved_;
}

void ScanCheckpointFile::Remove() {
    // Any error, such as a file that is not there, is ignored.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

} // namespace vorthal
