// Writes a file of 8192-byte pages, appended one after the other, in large buffered chunks;
// the caller may move to another page first and append there, so that pages can be written in
// the order they are read rather than the order of the file.
// A full buffer is handed to the writer's own thread, which lives as long as the writer, and is
// written out there while the caller fills the other one, so that reading the pages and writing
// them overlap. Sources read pages straight into the buffers, even through a read deadline:
// they are stable read targets (see StableBuffer), and a buffer a read was abandoned into fails
// the file, since the late answer may still change what it holds.
// Every failure (cannot create, disk full, short write, failed close) is kept with its reason,
// so that a file that was not completely written is never taken for a finished one. The file
// takes its name only when Finish succeeds: until then, and for good after a failure, whatever
// had that name before stays as it was.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "base/atomic_file.h"
#include "base/page_geometry.h"
#include "catalogue/fragment_reader.h"
#include "disk/stable_buffer.h"

namespace vorthal {

class PageFileWriter {
  public:
    // Pages held before they are written out: 4 MiB.
    static constexpr std::size_t kBufferPages = 512;

    PageFileWriter() = default;
    PageFileWriter(const PageFileWriter&) = delete;
    PageFileWriter& operator=(const PageFileWriter&) = delete;
    ~PageFileWriter(); // without Finish, nothing takes the name; the writing thread ends

    // Creates `path`, replacing an existing file. False (with Error()) when it cannot be created,
    // or when it would overwrite what `origin` names (nothing is opened then).
    bool Create(const std::string& path, const ReadOrigin& origin);

    // Appends one page, or `count` zero pages. Return false once anything has failed.
    bool AppendPage(std::span<const std::uint8_t, kPageSize> page);
    bool AppendZeroPages(std::int64_t count);
    // Room for up to `maxPages` pages at the end of the buffer, to be filled by the caller and
    // then taken with CommitPages; hands the buffer to be written out first when it is full.
    std::span<std::uint8_t> ReservePages(std::size_t maxPages);
    bool CommitPages(std::size_t count);

    // The pages appended from now on go to page `pageNumber` on (what lies between pages not
    // written reads as zeros). False once anything has failed.
    bool MoveTo(std::int64_t pageNumber);

    // Puts `page` in place of the page appended last, the one before where the next goes
    // (nothing happens when there is none).
    bool ReplaceLastPage(std::span<const std::uint8_t, kPageSize> page);
    // Puts `page` in place of page `pageNumber` appended before, buffered or already written
    // out. False when no such page was appended, or once anything has failed.
    bool ReplacePage(std::int64_t pageNumber, std::span<const std::uint8_t, kPageSize> page);

    // Writes out what is buffered and puts the file in place. True only when every page reached it.
    bool Finish();

    // The file's length in pages: the end of the furthest page written.
    std::int64_t LengthPages() const { return lengthPages_; }
    // Both wait for the buffer being written out: its failure counts.
    bool Failed() const;
    const std::string& Error() const;

  private:
    // Hands the buffered pages to be written out, once the write before has ended.
    bool Flush();
    void WaitForWrite() const;
    // Fails the file when a read into the buffer being filled was abandoned.
    bool FillingAbandoned();
    // The writing thread: writes each buffer handed over until the writer ends.
    void WriteHandedBuffers();

    AtomicFile file_; // touched by the writing thread only while a buffer is handed over
    bool open_ = false;
    std::string failure_; // why the writer failed where the file did not
    std::unique_ptr<StableBuffer> buffer_;
    std::unique_ptr<StableBuffer> writeBuffer_; // the buffer being written out
    std::span<std::uint8_t> filling_;           // buffer_'s memory
    std::int64_t bufferFirstPage_ = 0;          // where the buffered pages go
    std::size_t bufferedPages_ = 0;
    std::int64_t lengthPages_ = 0;

    std::thread writing_; // started with the first buffer handed over
    mutable std::mutex mutex_;
    mutable std::condition_variable handedOver_; // a buffer to write, or the end
    mutable std::condition_variable written_;
    bool handed_ = false; // a buffer handed over and not yet written
    bool ending_ = false;
    std::uint64_t handedOffset_ = 0;
    std::span<const std::uint8_t> handedPages_;
};

} // namespace vorthal
