/*
 * Writes and reads the scan info file. SaveScanInfo enciphers each fragment line, writes it
 * followed by carriage return and line feed through an AtomicFile, and commits only after every
 * write succeeded. ReadScanInfo pulls lines through NextLine into one fixed buffer, drops a
 * trailing carriage return, deciphers each line and checks its numeric fields, collecting them in
 * a local list that replaces the caller's only when every line passed. OpenScanInfo opens the path
 * in binary mode and rewords read failures so they name the path.
 */
#include "catalogue/scan_info_file.h"

#include <fstream>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "catalogue/text_cipher.h"

namespace vorthal {

std::string ScanInfoError::Describe() const {
    // Errors with line number 0 come out as the detail alone, with no line prefix.
    if (lineNumber == 0) return detail;
    return "line " + std::to_string(lineNumber) + ": " + detail;
}

std::optional<ScanInfoError> SaveScanInfo(const FragmentList& fragments, const std::filesystem::path& path) {
    AtomicFile file;
    bool written = file.Open(path);
    // A failed write stops the loop through the condition, and the line end is skipped when the
    // line's own write failed.
    for (std::size_t i = 0; written && i < fragments.Count(); ++i)
        written = file.Write(EncipherText(fragments.Line(i), kScanInfoKey)) && file.Write("\r\n");
    // Commit is not tried after a failed write; both cases give line number 0 with the file's own
    // error text.
    if (!written || !file.Commit())
        return ScanInfoError{0, file.Error()};
    return std::nullopt;
}

namespace {

enum class LineRead { kLine, kEnd, kTooLong, kFailed };

// One line without its line feed into `buffer` (kLongestScanInfoLine + 2 bytes), its length in
// `length`. A line longer than kLongestScanInfoLine is not read further.
LineRead NextLine(std::istream& in, std::vector<char>& buffer, std::size_t& length) {
    // getline stores at most buffer.size() - 1 characters plus a null and counts the extracted
    // line feed in gcount, so "AB\n" gives gcount 3.
    in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto extracted = static_cast<std::size_t>(in.gcount());
    if (in.bad())
        return LineRead::kFailed;
    // End of file with no line feed: gcount holds only the characters, and none at all means the
    // file has ended.
    if (in.eof()) {
        length = extracted;
        return extracted > 0 ? LineRead::kLine : LineRead::kEnd;
    }
    // Failure without end of file means the buffer filled before a line feed was found.
    if (in.fail())
        return LineRead::kTooLong;
    length = extracted - 1; // the line feed
    return LineRead::kLine;
}

} // namespace

std::optional<ScanInfoError> ReadScanInfo(std::istream& in, FragmentList& fragments,
                                          std::size_t firstLineNumber) {
    FragmentList loaded;
    // Two bytes beyond the longest line leave room for its carriage return and for the null that
    // getline writes.
    std::vector<char> buffer(kLongestScanInfoLine + 2);
    std::size_t length = 0;
    for (std::size_t lineNumber = firstLineNumber;; ++lineNumber) {
        const LineRead read = NextLine(in, buffer, length);
        if (read == LineRead::kEnd)
            break;
        if (read == LineRead::kFailed)
            return ScanInfoError{0, "cannot read the file"};
        if (read == LineRead::kTooLong)
            return ScanInfoError{lineNumber, "longer than any fragment line"};
        std::string_view hex(buffer.data(), length);
        // Lines are split at line feeds only, so the carriage return is removed here; a line ended
        // by a bare line feed is accepted too.
        if (!hex.empty() && hex.back() == '\r') hex.remove_suffix(1);
        const std::optional<std::string> line = DecipherText(hex, kScanInfoKey);
        if (!line) return ScanInfoError{lineNumber, "not valid hexadecimal text"};
        FragmentLineError fieldError;
        if (!ParseFragmentNumbers(*line, &fieldError)) return ScanInfoError{lineNumber, fieldError.Describe()};
        loaded.Append(*line);
        // A last line without a line feed has already set end of file, so reading stops with it.
        if (in.eof())
            break;
    }
    // The caller's list is replaced only here, after every line passed, so any earlier error
    // leaves it untouched.
    fragments = std::move(loaded);
    return std::nullopt;
}

std::optional<ScanInfoError> OpenScanInfo(const std::filesystem::path& path, FragmentList& fragments) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return ScanInfoError{0, "cannot open " + path.string()};
    std::optional<ScanInfoError> error = ReadScanInfo(file, fragments);
    // Only file-level errors are reworded to name the path; an error on a line keeps its number
    // and detail.
    if (error && error->lineNumber == 0)
        error->detail = "cannot read " + path.string();
    return error;
}

} // namespace vorthal
