/*
 * Runs every read of an inner sector device on a detached reader thread and waits for it with a
 * deadline, and keeps a process-wide list of stable destination buffers. ReadAt first takes what
 * the inner device has at once on the caller's thread. It hands the rest to ReadOnce, either
 * straight into a registered target or, through ReadInPieces, into the Reader's bounce buffer one
 * piece at a time. ReadOnce and Reader::Serve share the Reader's fields under its mutex: the
 * caller posts offset, target and size and sets requested, and Serve copies them, reads, then sets
 * delivered and done. Once a deadline passes, stalled_ stays set and every later ReadAt throws.
 */
#include "disk/deadline_sector_device.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

namespace vorthal {
namespace stable_read_targets {
namespace {

// One registered buffer; abandoned is set once a read into it outlived its deadline.
struct Target {
    const std::uint8_t* begin;
    std::size_t size;
    bool abandoned;
};

std::mutex targetsMutex;
// Never destroyed: an abandoned buffer may still be written by a read that returns after the
// program's end has begun, and the registry is what keeps it reachable until then.
std::vector<Target>& Targets() {
    static auto* targets = new std::vector<Target>;
    return *targets;
}

// Returns the first target holding the whole range [begin, begin + size); the caller must hold
// targetsMutex. Testing size <= target.size first keeps target.size - size from wrapping. Example:
// a target at B of 4096 bytes holds begin B + 4000 with size 96 (4000 <= 4000) but not with size
// 97 (4000 > 3999).
Target* Find(const std::uint8_t* begin, std::size_t size) {
    for (Target& target : Targets())
        if (begin >= target.begin && size <= target.size &&
            static_cast<std::size_t>(begin - target.begin) <= target.size - size)
            return &target;
    return nullptr;
}

} // namespace

void Register(const std::uint8_t* begin, std::size_t size) {
    const std::lock_guard lock(targetsMutex);
    Targets().push_back({begin, size, false});
}

void Unregister(const std::uint8_t* begin) {
    const std::lock_guard lock(targetsMutex);
    // Abandoned entries are kept, so IsAbandoned keeps reporting the buffer after its owner
    // unregisters it.
    std::erase_if(Targets(), [begin](const Target& t) { return t.begin == begin && !t.abandoned; });
}

bool Contains(const std::uint8_t* begin, std::size_t size) {
    const std::lock_guard lock(targetsMutex);
    const Target* target = Find(begin, size);
    // An abandoned target reads as not contained, so ReadAt never reads straight into it again and
    // goes through the bounce buffer instead.
    return target != nullptr && !target->abandoned;
}

bool IsAbandoned(const std::uint8_t* begin) {
    const std::lock_guard lock(targetsMutex);
    // A size of 1 matches any target that holds begin, not only one that starts there.
    const Target* target = Find(begin, 1);
    return target != nullptr && target->abandoned;
}

void Abandon(const std::uint8_t* begin, std::size_t size) {
    const std::lock_guard lock(targetsMutex);
    // A range that is not registered marks nothing.
    if (Target* target = Find(begin, size))
        target->abandoned = true;
}

} // namespace stable_read_targets

namespace {

// Reads through the device's own buffer are made in pieces of this size.
constexpr std::size_t kBouncePieceBytes = std::size_t{1} << 20;

// Whole seconds read as seconds, anything else as milliseconds: 120000 gives "120 s", 1500 gives
// "1500 ms".
std::string DeadlineText(std::chrono::milliseconds deadline) {
    if (deadline.count() % 1000 == 0)
        return std::to_string(deadline.count() / 1000) + " s";
    return std::to_string(deadline.count()) + " ms";
}

} // namespace

// The reader thread and what it shares with the device. A thread stuck in a read that never
// returns keeps this alive (and the inner device open) after the device is gone.
struct DeadlineSectorDevice::Reader {
    std::unique_ptr<SectorDevice> device;
    std::mutex mutex;
    std::condition_variable changed;
    // requested is set by ReadOnce and cleared by Serve, done is set by Serve after the read, and
    // quit is set by the destructor; all are guarded by mutex.
    bool requested = false;
    bool done = false;
    bool quit = false;
    std::int64_t offset = 0;
    std::uint8_t* target = nullptr;
    std::size_t size = 0;
    std::int64_t delivered = 0;
    // Owned by the Reader rather than the device, so a stuck read into it still has its memory
    // after the device is gone.
    std::vector<std::uint8_t> bounce;

    void Serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            // quit is checked before requested, so a request still pending at destruction is
            // dropped.
            changed.wait(lock, [this] { return requested || quit; });
            if (quit)
                return;
            requested = false;
            const std::int64_t at = offset;
            std::uint8_t* into = target;
            const std::size_t length = size;
            // The mutex is released during the read so that ReadOnce's wait_for can time out and
            // the destructor can set quit meanwhile.
            lock.unlock();
            const std::int64_t got = device->ReadAt(at, MutableBytes(into, length));
            lock.lock();
            delivered = got;
            done = true;
            changed.notify_all();
        }
    }
};

DeadlineSectorDevice::DeadlineSectorDevice(std::unique_ptr<SectorDevice> inner,
                                           std::chrono::milliseconds deadline, std::string name)
    : reader_(std::make_shared<Reader>()), deadline_(deadline), name_(std::move(name)),
      sizeBytes_(inner->SizeBytes()), reportedSectorSize_(inner->ReportedSectorSize()) {
    reader_->device = std::move(inner);
    // The thread holds its own shared_ptr copy, so the Reader lives until Serve returns, whatever
    // becomes of the device.
    std::thread([reader = reader_] { reader->Serve(); }).detach();
}

DeadlineSectorDevice::~DeadlineSectorDevice() {
    // The thread is not joined; one blocked in a read sees quit only after that read returns.
    const std::lock_guard lock(reader_->mutex);
    reader_->quit = true;
    reader_->changed.notify_all();
}

std::int64_t DeadlineSectorDevice::ReadOnce(std::int64_t byteOffset, std::uint8_t* target, std::size_t size) {
    Reader& reader = *reader_;
    std::unique_lock lock(reader.mutex);
    reader.offset = byteOffset;
    reader.target = target;
    reader.size = size;
    reader.done = false;
    reader.requested = true;
    reader.changed.notify_all();
    // wait_for with a predicate returns false only when done is still false at the deadline.
    if (!reader.changed.wait_for(lock, deadline_, [&reader] { return reader.done; })) {
        stalled_ = true;
        // The bounce buffer lives in the Reader and needs no mark; a caller's target may still be
        // written by the late read, so it is marked abandoned.
        if (target != reader.bounce.data())
            stable_read_targets::Abandon(target, size);
        // Sectors here count 512-byte units: offset 1048576 reports sector 2048.
        throw SourceNotAnswering(name_ + " stopped answering: no reply within " + DeadlineText(deadline_) +
                                 " to a read at sector " + std::to_string(byteOffset / 512));
    }
    return reader.delivered;
}

std::int64_t DeadlineSectorDevice::ReadInPieces(std::int64_t byteOffset, MutableBytes destination) {
    std::vector<std::uint8_t>& bounce = reader_->bounce;
    std::size_t delivered = 0;
    // Example: a 2.5 MiB destination goes as pieces of 1 MiB, 1 MiB and 0.5 MiB, each copied out
    // of the bounce buffer. A negative result counts as 0 bytes, and the first short piece ends
    // the loop, so the return is the bytes gathered so far.
    while (delivered < destination.size()) {
        const std::size_t piece = std::min(kBouncePieceBytes, destination.size() - delivered);
        // The bounce buffer only grows.
        if (bounce.size() < piece)
            bounce.resize(piece);
        const std::int64_t got =
            ReadOnce(byteOffset + static_cast<std::int64_t>(delivered), bounce.data(), piece);
        const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(got, 0));
        std::memcpy(destination.data() + delivered, bounce.data(), kept);
        delivered += kept;
        if (kept < piece)
            break;
    }
    return static_cast<std::int64_t>(delivered);
}

std::int64_t DeadlineSectorDevice::ReadAt(std::int64_t byteOffset, MutableBytes destination) {
    // requestMutex_ keeps callers to one at a time, because the Reader holds the fields of a
    // single request.
    const std::lock_guard request(requestMutex_);
    // Not even a read without waiting: the reader thread may still be inside the device.
    if (stalled_)
        throw SourceNotAnswering(name_ + " stopped answering: an earlier read got no reply");
    const std::int64_t available = reader_->device->ReadAvailableAt(byteOffset, destination);
    // The immediate result is clamped to [0, size], so a negative one counts as nothing. Example:
    // 4096 bytes wanted and 1024 available leaves 3072 bytes to read at byteOffset + 1024.
    const auto done = static_cast<std::size_t>(
        std::clamp<std::int64_t>(available, 0, static_cast<std::int64_t>(destination.size())));
    if (done == destination.size())
        return static_cast<std::int64_t>(done);
    const MutableBytes rest = destination.subspan(done);
    const std::int64_t restOffset = byteOffset + static_cast<std::int64_t>(done);
    // Only the remaining range has to lie inside a registered, not abandoned target to be read
    // into directly.
    const std::int64_t got = stable_read_targets::Contains(rest.data(), rest.size())
                                 ? ReadOnce(restOffset, rest.data(), rest.size())
                                 : ReadInPieces(restOffset, rest);
    return static_cast<std::int64_t>(done) + got;
}

} // namespace vorthal
