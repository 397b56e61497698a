// The window's file dialogs in the form in which the core's tools ask for them.
#pragma once

#include <QString>

#include "app/dialogs.h"
#include "assembly/extraction.h"
#include "assembly/mdf_builder.h"

namespace vorthal {

// The save dialog and the folder dialog of the extraction tools.
ExtractionDialogs ExtractionDialogsOf(Dialogs& dialogs);

// The save dialog titled `title` for the builder's output.
ChooseOutputPath SaveDialogFor(Dialogs& dialogs, const QString& title);

} // namespace vorthal
