// Automatic mode's choice among several fitting fragments when file-system records of the
// file are at hand: the fragment a record places where it lies is taken; when no record
// places any of them, automatic mode's own rules choose.
#pragma once

#include <vector>

#include "analysis/chain_analysis.h"
#include "disk/file_system_record.h"

namespace vorthal {

class RecordGuidedChooser final : public SuccessorChooser {
  public:
    RecordGuidedChooser(std::vector<const FileSystemRecord*> records, const FragmentList& fragments,
                        const PageOrderIndex& index)
        : records_(std::move(records)), fragments_(fragments), index_(index) {}

    // The candidate a record places, among those that share the first one's begin page, as the
    // nearest-on-disk rule looks at them; nothing when no record places any.
    std::optional<std::size_t> AskSuccessor(std::span<const std::size_t> candidates,
                                            std::int32_t currentLine) override;
    bool Automatic() const override { return true; }

  private:
    bool PlacedByARecord(std::size_t position) const;

    std::vector<const FileSystemRecord*> records_;
    const FragmentList& fragments_;
    const PageOrderIndex& index_;
};

} // namespace vorthal
