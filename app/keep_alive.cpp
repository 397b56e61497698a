#include "app/keep_alive.h"

#include <QCoreApplication>

namespace vorthal {

void HandlePendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void KeepAliveObserver::SetGauge(int percent) {
    Inner().SetGauge(percent);
    HandlePendingEvents();
}

KeepAliveReader::KeepAliveReader(FragmentSectorReader& source) : source_(source) {
    sinceEvents_.start();
}

bool KeepAliveReader::ReadFragmentSectors(SectorNumber fragmentStart, std::int64_t offset, std::int32_t count,
                                          std::uint8_t* destination) {
    if (sinceEvents_.elapsed() >= kIntervalMilliseconds) {
        HandlePendingEvents();
        sinceEvents_.restart();
    }
    return source_.ReadFragmentSectors(fragmentStart, offset, count, destination);
}

} // namespace vorthal
