#include "fuzz/fuzz_input.h"

#include <filesystem>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace vorthal::fuzz {

MemoryFile::MemoryFile(const std::uint8_t* data, std::size_t size)
    : descriptor_(memfd_create("vorthal-fuzz", MFD_CLOEXEC)) {
    if (descriptor_ < 0)
        throw std::runtime_error("memfd_create failed");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t got = write(descriptor_, data + written, size - written);
        if (got <= 0)
            throw std::runtime_error("cannot write the memory file");
        written += static_cast<std::size_t>(got);
    }
}

MemoryFile::~MemoryFile() {
    close(descriptor_);
}

std::string MemoryFile::Path() const {
    return "/proc/self/fd/" + std::to_string(descriptor_);
}

namespace {

// The folder and its removal at exit: the folder's name lives exactly as long as it is needed.
struct OwnedFolder {
    std::string path;
    ~OwnedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

OwnedFolder MakeScratchFolder() {
    // In memory where the machine offers it: the build syncs its file, which a disk makes slow.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path path = base / ("vorthal-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return {path.string()};
}

} // namespace

const std::string& ScratchFolder() {
    static const OwnedFolder folder = MakeScratchFolder();
    return folder.path;
}

} // namespace vorthal::fuzz
