#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "base/whole_io.h"

namespace vorthal {
namespace fs = std::filesystem;
namespace {

// Bytes gathered before they are written; larger writes go straight to the file.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// errno of the first failure, or 0 when every byte was written.
int WriteAll(int descriptor, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

// The file a link leads to, so that the link stays and the file it names is replaced.
fs::path FollowLinks(const fs::path& target) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error)))
        return target;
    const fs::path resolved = fs::weakly_canonical(target, error);
    return error ? target : resolved;
}

std::string RandomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name(6, 'x');
    for (char& letter : name)
        letter = kLetters[pick(generator)];
    return name;
}

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// errno of a failed sync, or 0; a file system that cannot sync folders (EINVAL) has nothing to do.
int SyncFolder(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int result = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    ::close(descriptor);
    return result;
}

} // namespace

AtomicFile::~AtomicFile() {
    CloseAndRemove();
}

void AtomicFile::CloseAndRemove() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
    size_ = 0;
}

bool AtomicFile::Fail(const std::string& what, int errorNumber) {
    return Fail(what, std::string(std::strerror(errorNumber)));
}

bool AtomicFile::Fail(const std::string& what, const std::string& reason) {
    if (error_.empty())
        error_ = what + " " + target_.string() + ": " + reason;
    // At once, so that a disk that is full has its room back.
    CloseAndRemove();
    return false;
}

bool AtomicFile::Open(const fs::path& target) {
    CloseAndRemove();
    error_.clear();
    target_ = FollowLinks(target);
    struct stat previous {};
    const bool replaces = ::stat(target_.c_str(), &previous) == 0;
    // A device or a pipe cannot be replaced by a file, and must not be: /dev/sdb stays a device.
    if (replaces && !S_ISREG(previous.st_mode))
        return Fail("cannot write", "not a regular file");
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = FolderOf(target_) / ("." + target_.filename().string() + "." + RandomName() + ".part");
        descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0 || errno != EEXIST)
            break;
    }
    if (descriptor_ < 0) {
        const int errorNumber = errno;
        temporary_.clear();
        return Fail("cannot create", errorNumber);
    }
    // The file that replaces another keeps its permissions.
    if (replaces)
        ::fchmod(descriptor_, previous.st_mode & 07777);
    buffer_.reserve(kBufferBytes);
    return true;
}

bool AtomicFile::Flush() {
    if (const int errorNumber = WriteAll(descriptor_, buffer_.data(), buffer_.size()))
        return Fail("cannot write", errorNumber);
    buffer_.clear();
    return true;
}

bool AtomicFile::Write(std::span<const std::uint8_t> bytes) {
    if (descriptor_ < 0)
        return Failed() ? false : Fail("cannot write", EBADF);
    size_ += bytes.size();
    if (buffer_.size() + bytes.size() > kBufferBytes && !Flush())
        return false;
    if (bytes.size() < kBufferBytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }
    if (const int errorNumber = WriteAll(descriptor_, bytes.data(), bytes.size()))
        return Fail("cannot write", errorNumber);
    return true;
}

bool AtomicFile::Write(std::string_view text) {
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool AtomicFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (descriptor_ < 0)
        return Failed() ? false : Fail("cannot write", EBADF);
    if (offset > size_ || bytes.size() > size_ - offset)
        return false;
    if (!Flush())
        return false;
    if (!WriteWholeAt(descriptor_, bytes, static_cast<std::int64_t>(offset)))
        return Fail("cannot write", errno);
    return true;
}

bool AtomicFile::PlaceAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (descriptor_ < 0)
        return Failed() ? false : Fail("cannot write", EBADF);
    if (!Flush())
        return false;
    if (!WriteWholeAt(descriptor_, bytes, static_cast<std::int64_t>(offset)))
        return Fail("cannot write", errno);
    if (offset + bytes.size() > size_) {
        size_ = offset + bytes.size();
        if (::lseek(descriptor_, static_cast<off_t>(size_), SEEK_SET) < 0)
            return Fail("cannot write", errno);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (descriptor_ < 0)
        return Failed() ? false : Fail("cannot write", EBADF);
    if (!Flush())
        return false;
    if (::fsync(descriptor_) != 0)
        return Fail("cannot write", errno);
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0)
        return Fail("cannot write", errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return Fail("cannot replace", errno);
    temporary_.clear();
    // The new name survives a crash only once the folder is on the disk too.
    if (const int errorNumber = SyncFolder(FolderOf(target_)))
        return Fail("cannot sync the folder of", errorNumber);
    return true;
}

void AtomicFile::Discard() {
    CloseAndRemove();
}

} // namespace vorthal
