// Sizes as the window and the saved files show them.
#pragma once

#include <string>

namespace vorthal {

// "1.95 GB" from 1000 MB on, else "999.00 MB". The decimal point is a point whatever the
// process's locale: the text goes into scan info files, which must read the same everywhere.
std::string MegabytesText(double megabytes);

} // namespace vorthal
