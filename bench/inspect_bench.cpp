// The inspection of a rebuilt database file of 1 GiB (131,072 pages, four tables with a
// clustered and a nonclustered index each) in the page cache, beside dd reading the same file.
// Builds the file on first run under $VORTHAL_BENCH_DIR (default /tmp/vorthal-bench).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "inspection/database_inspection.h"
#include "tests/fixtures/catalogue_builder.h"

namespace vorthal {
namespace {

namespace fs = std::filesystem;

// The folder is used as given; it is created only when the file is built.
fs::path BenchDir() {
    const char* dir = std::getenv("VORTHAL_BENCH_DIR");
    return dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "vorthal-bench";
}
fs::path FilePath() {
    return BenchDir() / "inspect-1gib.mdf";
}

bool EnsureFile() {
    // A file is reused only at exactly 2^30 bytes, which 131,072 pages reach at 8,192 bytes each;
    // any other size is rebuilt.
    if (fs::exists(FilePath()) && fs::file_size(FilePath()) == std::uintmax_t{1} << 30)
        return true;
    fixtures::CatalogueSpec spec;
    for (std::int32_t t = 0; t < 4; ++t)
        spec.tables.push_back({"dbo", "Table" + std::to_string(t), 1001 + t, 1000000, 31900, 700});
    auto pages = fixtures::BuildCataloguePages(spec);
    // More catalogue pages than the file holds fails the build rather than truncating the
    // catalogue.
    if (pages.size() > 131072)
        return false;
    // Pads with default pages up to the fixed count.
    pages.resize(131072, fixtures::Page{});
    fs::create_directories(BenchDir());
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    for (const auto& page : pages)
        out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    // The stream's state after flush reports any failed write.
    return static_cast<bool>(out.flush());
}

void ReadWithDd(benchmark::State& state) {
    if (!EnsureFile())
        return state.SkipWithError("cannot build the file");
    // status=none keeps dd from printing its transfer statistics.
    const std::string command = "dd if=" + FilePath().string() + " of=/dev/null bs=6M status=none";
    for (auto _ : state) {
        // The timing wraps the whole system() call, so shell startup is included; UseManualTime
        // takes this value as the iteration's time.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return state.SkipWithError("dd failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void Inspect(benchmark::State& state) {
    if (!EnsureFile())
        return state.SkipWithError("cannot build the file");
    for (auto _ : state) {
        // The source is built inside the loop, so each iteration opens and reads the file afresh.
        FilePageSource source(FilePath().string());
        const DatabaseInspection inspection = InspectDatabase(source);
        // The run is skipped unless the result matches the spec (four tables, no problems, the
        // first with at least its 31,900 pages), so no wrong read is timed.
        if (inspection.tables.size() != 4 || !inspection.problems.empty() ||
            inspection.tables[0].Pages() < 31900)
            return state.SkipWithError("the file was not read as built");
        benchmark::DoNotOptimize(inspection);
    }
}

// Both benchmarks run three iterations and report milliseconds; dd uses its own timing, inspection
// uses wall-clock time.
BENCHMARK(ReadWithDd)->Name("dd_read_1GiB")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Inspect)->Name("inspect_1GiB")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace vorthal
