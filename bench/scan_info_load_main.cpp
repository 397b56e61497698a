// Memory and time of loading a scan info file of millions of lines, and of keeping a scan
// checkpoint of them. Each load runs in a fresh process so that its peak resident memory is its
// own. Usage:
//   vorthal_scan_info_load write FILE LINES       a scan info file of LINES synthetic fragments
//   vorthal_scan_info_load load FILE              load it; lines, seconds, peak memory
//   vorthal_scan_info_load checkpoint FILE LINES  keep a checkpoint of LINES fragments; seconds
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/synthetic_fragments.h"
#include "catalogue/scan_checkpoint.h"
#include "catalogue/scan_info_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// User and system time: the machine is shared, so the processor time tells more than the clock.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

vorthal::FragmentList Synthetic(std::int64_t lines) {
    vorthal::FragmentList fragments;
    for (const std::string& line : vorthal::bench::SyntheticFragmentLines(lines))
        fragments.Append(line);
    return fragments;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 2 ? argv[1] : "";
    if (command == "write" && argc == 4) {
        const auto error = vorthal::SaveScanInfo(Synthetic(std::atoll(argv[3])), argv[2]);
        if (error)
            std::cerr << error->Describe() << '\n';
        return error ? 1 : 0;
    }
    if (command == "load" && argc == 3) {
        const Clock::time_point start = Clock::now();
        vorthal::FragmentList fragments;
        const auto error = vorthal::OpenScanInfo(argv[2], fragments);
        std::cout << (error ? "refused (" + error->Describe() + ")"
                            : std::to_string(fragments.Count()) + " lines")
                  << " in " << SecondsSince(start) << " s (" << ProcessorSeconds()
                  << " s of processor), peak resident " << PeakResidentKiB() / 1024 << " MiB\n";
        return 0;
    }
    if (command == "checkpoint" && argc == 4) {
        const vorthal::FragmentList fragments = Synthetic(std::atoll(argv[3]));
        const Clock::time_point start = Clock::now();
        const double processorBefore = ProcessorSeconds();
        const auto error = vorthal::SaveScanCheckpoint(argv[2], {"/dev/sdz", 1 << 30, {}}, {}, fragments);
        std::cout << fragments.Count() << " lines kept in " << SecondsSince(start) << " s ("
                  << ProcessorSeconds() - processorBefore << " s of processor)\n";
        return error ? 1 : 0;
    }
    std::cerr << "usage: vorthal_scan_info_load write FILE LINES | load FILE | checkpoint FILE LINES\n";
    return 2;
}
