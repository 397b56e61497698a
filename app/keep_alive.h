// Long work on the interface thread (saving fragment contents, the analysis in manual mode, the
// second search, the check, the build, the extraction tools) keeps the window alive: it
// repaints, moves the gauge and takes clicks while the work goes on. The window refuses
// meanwhile whatever would change the session under the work, and a close waits for its end.
#pragma once

#include <QElapsedTimer>

#include "base/forwarding_observer.h"
#include "catalogue/fragment_reader.h"

namespace vorthal {

// Handles the window's pending events.
void HandlePendingEvents();

// Passes every report to the window and handles pending events whenever the gauge moves.
class KeepAliveObserver final : public ForwardingObserver {
  public:
    using ForwardingObserver::ForwardingObserver;
    void SetGauge(int percent) override;
};

// Reads through `source` and handles pending events whenever kIntervalMilliseconds have passed
// since they were handled last: work that reads a large fragment page by page never holds the
// window for longer.
class KeepAliveReader final : public FragmentSectorReader {
  public:
    static constexpr int kIntervalMilliseconds = 40;

    explicit KeepAliveReader(FragmentSectorReader& source);
    bool ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                             std::uint8_t* destination) override;
    ReadOrigin Origin() const override { return source_.Origin(); }

  private:
    FragmentSectorReader& source_;
    QElapsedTimer sinceEvents_;
};

} // namespace vorthal
