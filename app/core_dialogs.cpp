/*
 * Wraps the window's save and folder dialogs as the callbacks that the extraction tools and the
 * builder take, turning each returned path into an optional string.
 */
#include "app/core_dialogs.h"

namespace vorthal {
namespace {

// An empty path yields nullopt, and any other path is converted with toStdString.
std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

} // namespace

ExtractionDialogs ExtractionDialogsOf(Dialogs& dialogs) {
    return {[&dialogs](const std::string& title, const std::string& proposedName) {
                return Chosen(dialogs.GetSaveFileName(QString::fromStdString(title),
                                                      QString::fromStdString(proposedName)));
            },
            [&dialogs](const std::string& caption) {
                return Chosen(dialogs.GetExistingDirectory(QString::fromStdString(caption)));
            }};
}

ChooseOutputPath SaveDialogFor(Dialogs& dialogs, const QString& title) {
    // dialogs is held by reference, so it must outlive the returned callback; title is captured by
    // value.
    return [&dialogs, title](const std::string& proposedName) {
        return Chosen(dialogs.GetSaveFileName(title, QString::fromStdString(proposedName)));
    };
}

} // namespace vorthal
