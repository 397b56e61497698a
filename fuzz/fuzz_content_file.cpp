// The fragment content file over any bytes: up to four fragment lines taken from the head of the
// input (start sector and pages each), the rest as the content file opened for them, and reads
// of each fragment's prefix, first and last page, one page past its end and an unknown fragment.
#include <array>

#include "base/bytes.h"
#include "catalogue/content_file.h"
#include "fuzz/fuzz_input.h"
#include "scan/fragment_line.h"

using namespace vorthal;

namespace {

constexpr std::size_t kLineBytes = 5;

FragmentList LinesFrom(const std::uint8_t* head, std::size_t lines) {
    FragmentList fragments;
    for (std::size_t i = 0; i < lines; ++i) {
        Fragment fragment;
        fragment.number = static_cast<std::int32_t>(i + 1);
        fragment.startSector = LoadLE32Signed(head + i * kLineBytes);
        const std::int32_t pages = head[i * kLineBytes + 4];
        fragment.endSector = fragment.startSector + std::int64_t{pages} * 16;
        fragment.sizeKb = std::int64_t{pages} * 8;
        fragment.beginPage = static_cast<std::int32_t>(i) * 256;
        fragment.endPage = fragment.beginPage + pages;
        fragments.Append(BuildFragmentLine(fragment));
    }
    return fragments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t lines = data[0] % 4 + 1;
    const std::size_t head = 1 + lines * kLineBytes;
    if (size < head) return 0;
    const FragmentList fragments = LinesFrom(data + 1, lines);
    const fuzz::MemoryFile file(data + head, size - head);
    ContentFile content;
    if (content.Open(file.Path(), fragments)) return 0;

    std::array<std::uint8_t, 16 * 512> buffer{};
    for (std::size_t i = 0; i < fragments.Count(); ++i) {
        const FragmentNumbers& numbers = *fragments.Numbers(i);
        const std::int64_t pages = numbers.Pages();
        content.ReadContentSectors(fragments, -15, 15, buffer.data(), numbers.startSector);
        content.ReadContentSectors(fragments, 0, 16, buffer.data(), numbers.startSector);
        content.ReadContentSectors(fragments, (pages - 1) * 16, 16, buffer.data(), numbers.startSector);
        content.ReadContentSectors(fragments, pages * 16, 16, buffer.data(), numbers.startSector);
        content.ReadContentSectors(fragments, -16, 1, buffer.data(), numbers.startSector);
    }
    content.ReadContentSectors(fragments, 0, 16, buffer.data(), -1);
    return 0;
}
