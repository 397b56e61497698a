// Whole numbers typed into the window's edits. A text that is not one is refused with the
// runtime's wording of a conversion error, titled with the field's name (the edit's accessible
// name); the cursor goes to the field and the handler that asked goes no further.
#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/dialogs.h"

namespace vorthal {

// "'1a' is not a valid integer value"
QString ConversionErrorText(const QString& text);

// Gives `edit` the name by which messages about its value call it.
void NameField(QLineEdit* edit, const QString& name);

// The number in `edit` (blanks around it allowed), or nothing after the conversion error was shown.
std::optional<std::int64_t> ReadInt64Edit(QLineEdit& edit, Dialogs& dialogs);
std::optional<std::int32_t> ReadInt32Edit(QLineEdit& edit, Dialogs& dialogs);

} // namespace vorthal
