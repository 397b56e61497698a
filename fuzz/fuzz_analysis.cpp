// The whole recovery over a small image whose pages are mutated: the scan, the database file
// list, the chain analysis, the second search, the check, the build and the read-back of every
// database file found. A rebuilt file never holds more pages than the source can hold.
#include <csignal>
#include <sys/resource.h>

#include "fuzz/fuzz_input.h"
#include "tests/workflow/session_fixture.h"
#include "workflow/recover.h"

using namespace vorthal;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Whatever a damaged header asks for, no output file of this process grows past 64 MiB: a
    // write beyond fails (and is reported as a failed build) instead of filling the disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t{64} << 20, rlim_t{64} << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + 512) return 0;
    static constexpr std::int64_t kSteps[] = {1, 8, 16};
    const std::int64_t step = kSteps[data[0] % 3];
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::unique_ptr<Session> session = fixtures::SessionOver(bytes);
    fuzz::QuietObserver observer;
    if (fixtures::Scan(*session, fixtures::WholeRange(*session, step), observer) != ScanEnd::kCompleted) return 0;

    const RecoverInputs inputs{session->fragments, session->pageOrderIndex, *session, step, false, observer,
                               session->SplitGridsFor(step)};
    const std::string output = fuzz::ScratchFolder() + "/rebuilt.mdf";
    const std::vector<FileRecovery> files =
        RecoverDatabaseFiles(inputs, std::nullopt, [&output](const std::string&) { return std::optional(output); });
    const std::int64_t sourcePages = static_cast<std::int64_t>(bytes.size()) / 8192;
    for (const FileRecovery& file : files)
        if (file.build.pagesWritten > sourcePages + 1) __builtin_trap();
    return 0;
}
