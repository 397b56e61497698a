/*
 * Keeps the interface responsive during long work in three ways: by handling pending events on
 * each gauge update or on a read made 40 ms or more after the last handling, by running a call on
 * the interface thread and waiting for it, and by running work on a thread of its own while a
 * local event loop turns. Exceptions from that work reach the caller once the thread has ended.
 */
#include "app/keep_alive.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

namespace vorthal {

void HandlePendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CallOnThreadOf(QObject& context, const std::function<void()>& call) {
    if (QThread::currentThread() == context.thread()) {
        call();
        return;
    }
    // The blocking connection waits until the call has run on the context's thread. It is used
    // only from another thread, because blocking on one's own thread would dead-lock.
    QMetaObject::invokeMethod(&context, call, Qt::BlockingQueuedConnection);
}

void RunOffInterfaceThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    // failure is written by the worker and read only after wait(), so the worker's write has
    // finished before the read.
    const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued to this thread: a work that ends before the loop runs still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // Ensures the thread has fully ended before the unique_ptr deletes it and before failure is
    // read.
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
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
