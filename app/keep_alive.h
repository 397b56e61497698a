// Long work started from the window's controls (saving fragment contents, the analysis in manual
// mode, the second search, the check, the build, the extraction tools) keeps the window alive: it
// repaints, moves the gauge and takes clicks while the work goes on. Work that reads goes through
// KeepAliveReader; work with long stretches between reads (writing and syncing a rebuilt file,
// reading it back) runs on a thread of its own while the window handles its events. The window
// refuses meanwhile whatever would change the session under the work, and a close waits for its
// end.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

#include "base/forwarding_observer.h"
#include "catalogue/fragment_reader.h"

namespace vorthal {

// Handles the window's pending events.
void HandlePendingEvents();

// Carries out `call` on the thread of `context`, the interface thread, and waits for its end: at
// once when called there. The interface thread must never wait for the caller, or this would
// dead-lock.
void CallOnThreadOf(QObject& context, const std::function<void()>& call);

// Runs `work` on a thread of its own while the calling (interface) thread goes on handling
// events; returns once the work has ended, throwing again what it threw. The work reaches the
// window only through calls carried out on the interface thread (the WindowObserver,
// CallOnThreadOf).
void RunOffInterfaceThread(const std::function<void()>& work);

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
