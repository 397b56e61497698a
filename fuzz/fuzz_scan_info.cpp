// The fragment line parser and the scan info file over any text: the file's lines deciphered
// and parsed, the fields of every line, the page-order index of what was read, and the input as
// one fragment line and as one enciphered line.
#include <sstream>
#include <string>

#include "catalogue/scan_info_file.h"
#include "catalogue/text_cipher.h"
#include "scan/fragment_line.h"
#include "scan/page_order_index.h"

using namespace vorthal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseFragmentLine(text);
    ParseFragmentNumbers(text);
    for (int field = 0; field <= 9; ++field) FieldOf(text, field);
    if (const std::optional<std::string> line = DecipherText(text, kScanInfoKey)) ParseFragmentLine(*line);

    std::istringstream in(text);
    FragmentList fragments;
    if (ReadScanInfo(in, fragments)) return 0;
    for (std::size_t i = 0; i < fragments.Count(); ++i) {
        fragments.Numbers(i);
        for (int field = 1; field <= 8; ++field) fragments.Field(i, field);
    }
    PageOrderIndex index;
    BuildPageOrderIndex(fragments, index);
    return 0;
}
