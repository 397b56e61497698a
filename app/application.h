// Application-wide set-up shared by the program and its screenshot tool: the title, a font that
// renders the Chinese captions, and Qt's own texts in Chinese.
#pragma once

#include <QApplication>

namespace vorthal {

inline constexpr const char* kApplicationTitle = "Vorthal";

void SetUpApplication(QApplication& application);

} // namespace vorthal
