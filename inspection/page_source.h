// Where the pages of a database file come from when it is inspected: a file on disk (an
// original or a rebuilt one) or pages held in memory. A page that cannot be had is reported,
// never made up: the reader goes on without it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/page_geometry.h"
#include "page/page_bytes.h"

namespace vorthal {

class PageSource {
  public:
    virtual ~PageSource() = default;
    // Whole pages the source holds: page n lies at byte n × 8192.
    virtual std::int64_t PageCount() const = 0;
    // Reads pages first .. first + count - 1 into `out` (count × 8192 bytes). False when any of
    // them cannot be read; `out` is then not to be used.
    virtual bool ReadPages(std::int64_t first, std::int64_t count, std::span<std::uint8_t> out) = 0;

    bool ReadPage(std::int64_t page, MutablePageBytes out) { return ReadPages(page, 1, out); }
};

// Reads one page and undoes its torn-page marks, as every interpretation of its bytes needs.
bool ReadRestoredPage(PageSource& source, std::int64_t page, MutablePageBytes out);

// Pages held in memory; a trailing partial page is not a page.
class MemoryPageSource : public PageSource {
  public:
    explicit MemoryPageSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t PageCount() const override;
    bool ReadPages(std::int64_t first, std::int64_t count, std::span<std::uint8_t> out) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// A database file opened read-only; the descriptor is closed with the object.
class FilePageSource : public PageSource {
  public:
    // Throws std::runtime_error naming the path and the reason when it cannot be opened.
    explicit FilePageSource(const std::string& path);
    ~FilePageSource() override;
    FilePageSource(const FilePageSource&) = delete;
    FilePageSource& operator=(const FilePageSource&) = delete;

    std::int64_t PageCount() const override { return pageCount_; }
    bool ReadPages(std::int64_t first, std::int64_t count, std::span<std::uint8_t> out) override;

  private:
    int descriptor_ = -1;
    std::int64_t pageCount_ = 0;
};

} // namespace vorthal
