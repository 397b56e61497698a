/*
 * Implements the Dialogs interface with Qt's message boxes and file dialogs, each parented on
 * owner_. That owner is none while unset or after the widget is destroyed, since a QPointer then
 * reads null. The three file choosers share lastFolder_: each opens there and, unless the operator
 * cancels, stores the chosen file's folder or the chosen folder for the next one.
 */
#include "app/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace vorthal {
namespace {

// Information and any value outside the three named cases fall through to the information icon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

// Qt's own dialogs rather than the platform's, for all three file choosers.
constexpr QFileDialog::Options kFileDialogOptions = QFileDialog::DontUseNativeDialog;

} // namespace

void QtDialogs::ShowMessage(const QString& title, const QString& text, MessageIcon icon) {
    QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok, owner_);
    box.exec();
}

// Only the Yes button gives true; any other answer gives false.
bool QtDialogs::Ask(const QString& title, const QString& question) {
    return QMessageBox::question(owner_, title, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString QtDialogs::GetOpenFileName(const QString& title, const QString& filter) {
    const QString path =
        QFileDialog::getOpenFileName(owner_, title, lastFolder_, filter, nullptr, kFileDialogOptions);
    // An empty path means the dialog was cancelled, so the remembered folder is kept.
    if (!path.isEmpty())
        lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

QString QtDialogs::GetSaveFileName(const QString& title, const QString& proposedName) {
    // Until a folder has been remembered, the proposed name is passed alone; after that it is
    // proposed inside lastFolder_.
    const QString proposed = lastFolder_.isEmpty() ? proposedName : QDir(lastFolder_).filePath(proposedName);
    const QString path =
        QFileDialog::getSaveFileName(owner_, title, proposed, QString(), nullptr, kFileDialogOptions);
    if (!path.isEmpty())
        lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}

QString QtDialogs::GetExistingDirectory(const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(owner_, title, lastFolder_,
                                                             kFileDialogOptions | QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        lastFolder_ = folder;
    return folder;
}

} // namespace vorthal
