// What the fuzz targets share: an observer that takes every report and answers from a script,
// and the fuzz input as a file for the parsers that read files by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan_observer.h"

namespace vorthal::fuzz {

// Takes every report and forgets it; answers every question with `answer`.
class QuietObserver final : public ScanObserver {
  public:
    explicit QuietObserver(bool answer = false) : answer_(answer) {}
    void AppendLog(LogPane, const std::string&) override {}
    void ClearLog(LogPane) override {}
    void SetGauge(int) override {}
    void SetStatus(const std::string&) override {}
    void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return answer_; }
    void FragmentRowAdded(const std::string&) override {}
    void LastFragmentRowRemoved() override {}

  private:
    bool answer_;
};

// Bytes held by an anonymous file in memory, reachable through Path() while the object lives.
class MemoryFile {
  public:
    explicit MemoryFile(const std::uint8_t* data, std::size_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const;

  private:
    int descriptor_;
};

// A folder of this process for the files a target writes, created once.
const std::string& ScratchFolder();

} // namespace vorthal::fuzz
