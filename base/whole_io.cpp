/*
 * Both functions loop, moving the span start and the file offset on by what each call moved, until
 * nothing is left. They retry on EINTR.
 */
#include "base/whole_io.h"

#include <unistd.h>

#include <cerrno>

namespace vorthal {

bool ReadWholeAt(int descriptor, std::span<std::uint8_t> destination, std::int64_t offset) {
    while (!destination.empty()) {
        const ssize_t got =
            ::pread(descriptor, destination.data(), destination.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // A zero read is the end of the file; errno is then left as it was.
        if (got <= 0)
            return false;
        destination = destination.subspan(static_cast<std::size_t>(got));
        offset += got;
    }
    return true;
}

bool WriteWholeAt(int descriptor, std::span<const std::uint8_t> source, std::int64_t offset) {
    while (!source.empty()) {
        const ssize_t put = ::pwrite(descriptor, source.data(), source.size(), static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        // AtomicFile passes errno to its error text after a failed WriteWholeAt, so a silent
        // zero-byte write still gets a reason.
        if (put == 0)
            errno = ENOSPC;
        if (put <= 0)
            return false;
        source = source.subspan(static_cast<std::size_t>(put));
        offset += put;
    }
    return true;
}

} // namespace vorthal
