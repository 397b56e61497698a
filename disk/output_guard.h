// The output is never the source. Before anything is opened for writing, the path to be written
// is compared with every path the session reads from, and refused when writing it could change
// what is read: the same file (through any link), the same block device, a device that holds the
// source or that the source holds (a whole disk and its partitions, a device built on another, a
// loop device and its backing file), or a file system whose device lies on the source.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace vorthal {

// Where the machine describes its block devices and its mounts; tests give their own.
struct SystemTables {
    std::filesystem::path sysDevBlock = "/sys/dev/block";
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
};

// Why `output` must not be written while `sources` are read, in one line that names both; nothing
// when it may be written. An output that does not exist yet is judged by the nearest folder above
// it that does, where it would be created. A source that cannot be looked at is not read either
// and counts for nothing.
std::optional<std::string> OutputRefusal(std::span<const std::string> sources,
                                         const std::filesystem::path& output,
                                         const SystemTables& tables = {});

} // namespace vorthal
