// A file that appears under its name only when it is completely written. The bytes go to a
// temporary file beside the target; Commit flushes it, syncs it to the disk, renames it over
// the target and syncs the folder. Until then the previous file under that name stays exactly as
// it was, and a failed or abandoned write (an error, a full disk, an object destroyed without
// Commit) removes the temporary file. A process killed in the middle leaves at most a hidden
// temporary file (".NAME.XXXXXX.part"), never a partial file under the final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorthal {

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // discards what was not committed

    // Creates the temporary file for `target` (a link is followed to the file it names). False,
    // with Error(), when the folder cannot take it or the target is there and not a regular file
    // (a folder, a device).
    bool Open(const std::filesystem::path& target);

    // Appends bytes; they are buffered and written in large pieces. False once anything failed.
    bool Write(std::span<const std::uint8_t> bytes);
    bool Write(std::string_view text);
    // Puts bytes in place of bytes written before, from `offset` on; false (failing nothing) when
    // they would reach past what was written, false once anything failed.
    bool WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Writes bytes at `offset`, within or past what was written (what lies between reads as
    // zeros until written); appending goes on after the furthest byte. False once anything failed.
    bool PlaceAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    // Puts the complete file in place of the target. False, with Error(), when any write, the
    // sync or the rename failed; the target is then as it was and the temporary file is gone.
    bool Commit();

    // Removes the temporary file; the target stays as it was.
    void Discard();

    bool IsOpen() const { return descriptor_ >= 0; }
    bool Failed() const { return !error_.empty(); }
    // What failed and why, naming the target, for example "cannot write /x/scan.info: No space left on
    // device".
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Target() const { return target_; }

  private:
    bool Flush();
    bool Fail(const std::string& what, int errorNumber);
    bool Fail(const std::string& what, const std::string& reason);
    void CloseAndRemove();

    int descriptor_ = -1;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0; // bytes written so far, buffered ones included
    std::string error_;
};

} // namespace vorthal
