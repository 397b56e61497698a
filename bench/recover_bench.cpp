// The recovery of one large database file from an image in the page cache: analysis, second
// search, check and build of a 1 GiB database in 20 fragments lying among 2,000 fragments of
// another database, measured beside dd reading 1 GiB of the same image. It counts what the
// recovery asks of the source: requests, bytes, and jumps of more than 1 MiB between the end of
// one request and the start of the next, which cost a seek on a spinning disk: how many, how
// many of them backwards, and how far they go in all. A second benchmark runs the recovery up to
// the build (analysis, second search, check), which is where the reading is the tool's own.
//
// VORTHAL_BENCH_FOREIGN=N lists N further fragments of the other database (the same 2,000 placed
// over and over), for the growth of the work with the length of the fragment list.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "disk/linux_devices.h"
#include "disk/sector_device.h"
#include "disk/source_selection.h"
#include "scan/page_order_index.h"
#include "tests/fixtures/database_builder.h"
#include "tests/fixtures/recording_observer.h"
#include "workflow/recover.h"
#include "workflow/session.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kTargetPages = 131072; // 1 GiB
constexpr int kTargetFragments = 20;
constexpr std::int32_t kOtherPages = 32000;
constexpr std::int32_t kOtherFragmentPages = 16; // 2,000 fragments
constexpr SectorNumber kFirstSector = 2048;

struct Placement {
    bool target = false;
    std::int32_t beginPage = 0;
    std::int32_t pages = 0;
    SectorNumber startSector = 0;
};

fs::path BenchDir() {
    const char* dir = std::getenv("VORTHAL_BENCH_DIR");
    return dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "vorthal-bench";
}
fs::path ImagePath() { return BenchDir() / "recover-1gib.img"; }

// The target's fragments in shuffled order, 100 fragments of the other database after each,
// every fragment followed by one free page so that none touches the next.
std::vector<Placement> Layout() {
    std::vector<Placement> target;
    const std::int32_t size = kTargetPages / kTargetFragments + 1;
    for (std::int32_t begin = 0; begin < kTargetPages; begin += size)
        target.push_back({true, begin, std::min(size, kTargetPages - begin), 0});
    std::mt19937 random(2026);
    std::shuffle(target.begin() + 1, target.end(), random);
    std::vector<Placement> layout;
    SectorNumber sector = kFirstSector;
    const auto place = [&](Placement p) {
        p.startSector = sector;
        sector += (p.pages + 1) * kSectorsPerPage;
        layout.push_back(p);
    };
    std::int32_t otherBegin = 0;
    const std::int32_t othersPerSlot = kOtherPages / kOtherFragmentPages / kTargetFragments;
    for (const Placement& p : target) {
        place(p);
        for (int k = 0; k < othersPerSlot; ++k, otherBegin += kOtherFragmentPages)
            place({false, otherBegin, kOtherFragmentPages, 0});
    }
    return layout;
}

// One object between each two PFS pages (every 8,088 pages), with its IAM page at the start.
fixtures::DatabaseSpec Spec(bool target) {
    fixtures::DatabaseSpec spec;
    spec.pages = target ? kTargetPages : kOtherPages;
    spec.path = target ? u"D:\\Data\\large.mdf" : u"D:\\Data\\other.mdf";
    const std::int32_t firstObjectId = target ? 1000 : 2000;
    for (std::int32_t interval = 0; interval * fixtures::kPfsInterval < spec.pages; ++interval) {
        const std::int32_t base = interval * fixtures::kPfsInterval;
        const std::int32_t first = interval == 0 ? 40 : base + 8;
        const std::int32_t end = std::min(base + fixtures::kPfsInterval, spec.pages);
        if (end <= first) break;
        spec.objects.push_back({.objectId = firstObjectId + interval, .iamPage = interval == 0 ? 34 : base + 2,
                                .firstPage = first, .pageCount = end - first});
    }
    return spec;
}

void WriteDatabase(int fd, bool target, const std::vector<Placement>& layout) {
    const std::vector<fixtures::Page> pages = fixtures::BuildDatabasePages(Spec(target));
    for (const Placement& p : layout) {
        if (p.target != target) continue;
        for (std::int32_t i = 0; i < p.pages; ++i) {
            const off_t offset = static_cast<off_t>((p.startSector + i * kSectorsPerPage) * static_cast<SectorNumber>(kSectorSize));
            if (pwrite(fd, pages[static_cast<std::size_t>(p.beginPage + i)].data(), kPageSize, offset) != static_cast<ssize_t>(kPageSize))
                std::_Exit(1);
        }
    }
}

// Built once, in a child process, so that generating 1 GiB of pages does not count in the
// benchmark's peak memory.
bool EnsureImage() {
    if (fs::exists(ImagePath())) return true;
    fs::create_directories(BenchDir());
    const pid_t child = fork();
    if (child == 0) {
        const std::vector<Placement> layout = Layout();
        const fs::path partial = ImagePath().string() + ".part";
        const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) std::_Exit(1);
        WriteDatabase(fd, true, layout);
        WriteDatabase(fd, false, layout);
        const Placement& last = layout.back();
        if (ftruncate(fd, static_cast<off_t>((last.startSector + (last.pages + 2048) * kSectorsPerPage) * 512)) != 0) std::_Exit(1);
        if (close(fd) != 0) std::_Exit(1);
        fs::rename(partial, ImagePath());
        std::_Exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::int64_t ForeignFragmentsWanted() {
    const char* wanted = std::getenv("VORTHAL_BENCH_FOREIGN");
    return wanted != nullptr ? std::max<std::int64_t>(0, std::atoll(wanted)) : 0;
}

// The layout, then further lines of the other database's placements up to `extra` of them.
FragmentList FragmentsOf(const std::vector<Placement>& layout, std::int64_t extra) {
    std::vector<Placement> lines = layout;
    std::vector<Placement> others;
    std::copy_if(layout.begin(), layout.end(), std::back_inserter(others),
                 [](const Placement& p) { return !p.target; });
    for (std::int64_t k = 0; k < extra; ++k)
        lines.push_back(others[static_cast<std::size_t>(k) % others.size()]);
    FragmentList list;
    std::int32_t number = 1;
    for (const Placement& p : lines) {
        Fragment f;
        f.number = number++;
        f.startSector = p.startSector;
        f.endSector = p.startSector + p.pages * kSectorsPerPage;
        f.sizeKb = 8 * static_cast<std::int64_t>(p.pages);
        f.beginPage = p.beginPage;
        f.endPage = p.beginPage + p.pages;
        if (p.beginPage == 0) f.memo = p.target ? "D:\\Data\\large.mdf:1048576KB" : "D:\\Data\\other.mdf:256000KB";
        list.Append(BuildFragmentLine(f));
    }
    return list;
}

// What the recovery asks of the source, counted where the sector layers meet the device.
struct RequestCounts {
    std::int64_t requests = 0;
    std::int64_t bytes = 0;
    std::int64_t jumps = 0;
    std::int64_t backwardJumps = 0;
    std::int64_t jumpedBytes = 0;
    std::int64_t nextOffset = -1; // -1: the next request starts a recovery
};

class CountingDevice final : public SectorDevice {
  public:
    CountingDevice(std::unique_ptr<SectorDevice> inner, RequestCounts& counts)
        : inner_(std::move(inner)), counts_(counts) {}
    std::int64_t ReadAt(std::int64_t byteOffset, MutableBytes destination) override {
        constexpr std::int64_t kFarBytes = std::int64_t{1} << 20;
        ++counts_.requests;
        counts_.bytes += static_cast<std::int64_t>(destination.size());
        const std::int64_t jump = counts_.nextOffset >= 0 ? byteOffset - counts_.nextOffset : 0;
        if (std::abs(jump) > kFarBytes) {
            ++counts_.jumps;
            counts_.backwardJumps += jump < 0 ? 1 : 0;
            counts_.jumpedBytes += std::abs(jump);
        }
        counts_.nextOffset = byteOffset + static_cast<std::int64_t>(destination.size());
        return inner_->ReadAt(byteOffset, destination);
    }
    std::int64_t SizeBytes() const override { return inner_->SizeBytes(); }
    std::uint32_t ReportedSectorSize() const override { return inner_->ReportedSectorSize(); }

  private:
    std::unique_ptr<SectorDevice> inner_;
    RequestCounts& counts_;
};

class CountingOpener final : public DeviceOpener {
  public:
    explicit CountingOpener(RequestCounts& counts) : counts_(counts) {}
    std::unique_ptr<SectorDevice> OpenPath(const std::string& path) override {
        return Counted(platform_.OpenPath(path));
    }
    std::unique_ptr<SectorDevice> OpenVolume(int volumeNumber) override {
        return Counted(platform_.OpenVolume(volumeNumber));
    }

  private:
    std::unique_ptr<SectorDevice> Counted(std::unique_ptr<SectorDevice> device) {
        if (device == nullptr)
            return nullptr;
        return std::make_unique<CountingDevice>(std::move(device), counts_);
    }
    LinuxDevicePlatform platform_;
    RequestCounts& counts_;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ReadWithDd(benchmark::State& state) {
    if (!EnsureImage()) return state.SkipWithError("cannot build the image");
    const std::string command = "dd if=" + ImagePath().string() + " of=/dev/null bs=6M count=171 status=none";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("dd failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * 171LL * 6 * 1024 * 1024);
}

// The benchmark's source opened through a counting device, its fragments listed and indexed.
struct BenchRecovery {
    std::vector<Placement> layout = Layout();
    RequestCounts counts;
    Session session{std::make_unique<CountingOpener>(counts)};
    fixtures::RecordingObserver observer; // answers No: a whole disk
    RequestCounts opened;                 // what choosing the image read
    std::optional<RecoverInputs> inputs;
    DatabaseFileRow row;

    // An error, or empty once the image is open and in the page cache.
    std::string Open() {
        session.fragments = FragmentsOf(layout, ForeignFragmentsWanted());
        if (!BuildPageOrderIndex(session.fragments, session.pageOrderIndex))
            return "no index";
        SourceSelection selection = session.Selection(observer);
        if (!ChooseImageFile(selection, *session.deviceOpener, ImagePath().string()))
            return "no image";
        inputs.emplace(RecoverInputs{session.fragments, session.pageOrderIndex, session, 8, false, observer,
                                     std::nullopt});
        row.startSector = layout.front().startSector;
        row.sizeKb = 8 * static_cast<std::int64_t>(layout.front().pages);
        // The whole image into the page cache first, as dd has it.
        if (std::system(("cat " + ImagePath().string() + " >/dev/null").c_str()) != 0)
            return "cannot read the image";
        opened = counts;
        return {};
    }

    // What the recovery asked of the source, per iteration, into the benchmark's counters;
    // `cpuBefore`: the process's CPU seconds when the timed runs began, plus what they spent untimed.
    void Count(benchmark::State& state, double cpuBefore) const {
        const auto perRun = [&](std::int64_t total) {
            return static_cast<double>(total) / static_cast<double>(state.iterations());
        };
        state.counters["source_requests"] = perRun(counts.requests - opened.requests);
        state.counters["source_MiB"] = perRun(counts.bytes - opened.bytes) / 1048576.0;
        state.counters["source_jumps_over_1MiB"] = perRun(counts.jumps - opened.jumps);
        state.counters["source_backward_jumps"] = perRun(counts.backwardJumps - opened.backwardJumps);
        state.counters["source_jumped_GiB"] = perRun(counts.jumpedBytes - opened.jumpedBytes) / 1073741824.0;
        state.counters["fragment_lines"] = static_cast<double>(session.fragments.Count());
        // All threads (the device reads on its own): steadier than wall time on a loaded machine.
        state.counters["process_cpu_ms"] =
            (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
};

void AnalyseSearchAndBuild(benchmark::State& state) {
    if (!EnsureImage())
        return state.SkipWithError("cannot build the image");
    BenchRecovery bench;
    if (const std::string error = bench.Open(); !error.empty())
        return state.SkipWithError(error.c_str());
    // The rebuilt file goes beside the image unless VORTHAL_BENCH_OUTPUT names another place.
    const char* outputOverride = std::getenv("VORTHAL_BENCH_OUTPUT");
    const std::string output =
        outputOverride != nullptr ? outputOverride : (BenchDir() / "large.mdf").string();
    const double cpuBefore = ProcessCpuSeconds();
    double untimedCpu = 0;
    for (auto _ : state) {
        // The run before's file is taken away untimed: dd, beside it, writes a new file too.
        state.PauseTiming();
        const double cpuBeforeRemoval = ProcessCpuSeconds();
        fs::remove(output);
        untimedCpu += ProcessCpuSeconds() - cpuBeforeRemoval;
        state.ResumeTiming();
        bench.counts.nextOffset = -1; // no jump from where the recovery before ended
        const FileRecovery result =
            RebuildDatabaseFile(*bench.inputs, bench.row, [&](const std::string&) { return output; });
        if (!result.Succeeded() || result.build.pagesCopied != kTargetPages) return state.SkipWithError(result.failure.c_str());
        state.counters["fragments_chained"] = static_cast<double>(result.fragmentsChained);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTargetPages) * static_cast<std::int64_t>(kPageSize));
    bench.Count(state, cpuBefore + untimedCpu);
    if (outputOverride == nullptr) fs::remove(output);
}

// The same recovery up to the build: analysis, second search and check. No output file is
// chosen, so the build stops before it reads anything.
void AnalyseAndSearch(benchmark::State& state) {
    if (!EnsureImage())
        return state.SkipWithError("cannot build the image");
    BenchRecovery bench;
    if (const std::string error = bench.Open(); !error.empty())
        return state.SkipWithError(error.c_str());
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        bench.counts.nextOffset = -1;
        const FileRecovery result =
            RebuildDatabaseFile(*bench.inputs, bench.row, [](const std::string&) { return std::nullopt; });
        if (result.build.status != MdfBuildResult::Status::kCancelled ||
            result.fragmentsChained != kTargetFragments)
            return state.SkipWithError(("the analysis did not chain the file: " + result.failure).c_str());
        state.counters["fragments_chained"] = static_cast<double>(result.fragmentsChained);
    }
    bench.Count(state, cpuBefore);
}

BENCHMARK(ReadWithDd)->Name("dd_read_1GiB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AnalyseSearchAndBuild)->Name("recover_1GiB_among_2000_fragments")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Not matched by --benchmark_filter=recover: run with --benchmark_filter=analysis.
BENCHMARK(AnalyseAndSearch)
    ->Name("analysis_of_1GiB_among_2000_fragments")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace vorthal
