#include "disk/output_guard.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <compare>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace vorthal {
namespace fs = std::filesystem;
namespace {

// A place whose bytes a write can change: a block device, or a file of a file system (inode 0
// stands for a file not created yet).
struct Node {
    bool isDevice = false;
    dev_t device = 0; // the device itself, or the device number of the file's file system
    ino_t inode = 0;
    auto operator<=>(const Node&) const = default;
};

std::optional<struct stat> StatOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

Node NodeOf(const struct stat& status) {
    if (S_ISBLK(status.st_mode))
        return {true, status.st_rdev, 0};
    return {false, status.st_dev, status.st_ino};
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "8:17" as sysfs and the mount table write device numbers.
std::optional<dev_t> ParseDeviceNumber(const std::string& text) {
    std::istringstream in(text);
    unsigned int majorNumber = 0;
    unsigned int minorNumber = 0;
    char colon = 0;
    if (!(in >> majorNumber >> colon >> minorNumber) || colon != ':')
        return std::nullopt;
    return makedev(majorNumber, minorNumber);
}

std::string DeviceNumberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The mount table writes blanks and a few other bytes as \ooo.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           field.substr(i + 1, 3).find_first_not_of("01234567") == std::string::npos;
        if (octal) {
            text.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

// Device number of each mount -> what it was mounted from.
std::multimap<dev_t, std::string> ReadMountSources(const fs::path& mountInfo) {
    std::multimap<dev_t, std::string> sources;
    std::ifstream in(mountInfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, number, word;
        if (!(fields >> id >> parent >> number))
            continue;
        // Optional fields end with "-", then the file-system type and the source.
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        if (!(fields >> type >> source))
            continue;
        if (const std::optional<dev_t> device = ParseDeviceNumber(number))
            sources.emplace(*device, Unescaped(source));
    }
    return sources;
}

// What holds what: the file systems of a file, the whole disk of a partition, the devices a
// device is built on, the backing file of a loop device, each in turn.
class Containment {
  public:
    explicit Containment(const SystemTables& tables)
        : sysDevBlock_(tables.sysDevBlock), mountSources_(ReadMountSources(tables.mountInfo)) {}

    // The node and every node that holds it.
    std::set<Node> ContainersOf(const Node& node) const {
        std::set<Node> found;
        Add(node, found);
        return found;
    }

  private:
    void Add(const Node& node, std::set<Node>& found) const {
        if (!found.insert(node).second)
            return;
        if (node.isDevice) {
            AddDeviceContainers(node.device, found);
            return;
        }
        // A file system's own number can be an anonymous one; the mount table names its devices.
        AddDevice(node.device, found);
        const auto [first, last] = mountSources_.equal_range(node.device);
        for (auto mount = first; mount != last; ++mount) {
            const std::optional<struct stat> status = StatOf(mount->second);
            if (status && S_ISBLK(status->st_mode))
                AddDevice(status->st_rdev, found);
        }
    }

    void AddDevice(dev_t device, std::set<Node>& found) const { Add({true, device, 0}, found); }

    void AddDeviceContainers(dev_t device, std::set<Node>& found) const {
        std::error_code error;
        const fs::path folder = fs::canonical(sysDevBlock_ / DeviceNumberText(device), error);
        if (error)
            return;
        if (fs::exists(folder / "partition", error)) {
            if (const std::optional<dev_t> disk = ParseDeviceNumber(FirstLine(folder.parent_path() / "dev")))
                AddDevice(*disk, found);
        }
        for (const fs::directory_entry& slave : fs::directory_iterator(folder / "slaves", error)) {
            if (const std::optional<dev_t> lower = ParseDeviceNumber(FirstLine(slave.path() / "dev")))
                AddDevice(*lower, found);
        }
        const std::string backingFile = FirstLine(folder / "loop" / "backing_file");
        if (backingFile.empty())
            return;
        if (const std::optional<struct stat> status = StatOf(backingFile))
            Add(NodeOf(*status), found);
    }

    fs::path sysDevBlock_;
    std::multimap<dev_t, std::string> mountSources_;
};

// The output as a node: itself when it exists, else a new file in the nearest folder that does.
std::optional<Node> OutputNode(const fs::path& output) {
    std::error_code error;
    fs::path path = fs::absolute(output, error);
    if (error)
        return std::nullopt;
    if (const std::optional<struct stat> status = StatOf(path))
        return NodeOf(*status);
    while (path.has_relative_path()) {
        path = path.parent_path();
        if (const std::optional<struct stat> status = StatOf(path))
            return Node{false, status->st_dev, 0};
    }
    return std::nullopt;
}

std::string Refused(const fs::path& output, const std::string& relation, const std::string& source) {
    return "refused to write " + output.string() + ": it " + relation + " " + source +
           ", which is being read";
}

} // namespace

std::optional<std::string> OutputRefusal(std::span<const std::string> sources, const fs::path& output,
                                         const SystemTables& tables) {
    const std::optional<Node> out = OutputNode(output);
    if (!out)
        return std::nullopt;
    const Containment containment(tables);
    const std::set<Node> outContainers = containment.ContainersOf(*out);
    for (const std::string& source : sources) {
        const std::optional<struct stat> status = StatOf(source);
        if (!status)
            continue;
        const Node read = NodeOf(*status);
        if (read == *out)
            return Refused(output, "is", source);
        if (outContainers.contains(read))
            return Refused(output, out->isDevice ? "is a part of" : "lies on", source);
        if (containment.ContainersOf(read).contains(*out))
            return Refused(output, "holds", source);
    }
    return std::nullopt;
}

} // namespace vorthal
