// The dialogs of the program: QMessageBox and QFileDialog. File dialogs are Qt's own, so that
// they speak the window's language, and each opens in the folder the operator used last.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/dialogs.h"

namespace vorthal {

class QtDialogs : public Dialogs {
  public:
    // Dialogs are centred on `owner` once it is set; before that they have no owner window.
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ShowMessage(const QString& title, const QString& text, MessageIcon icon) override;
    bool Ask(const QString& title, const QString& question) override;
    QString GetOpenFileName(const QString& title, const QString& filter) override;
    QString GetSaveFileName(const QString& title, const QString& proposedName) override;
    QString GetExistingDirectory(const QString& title) override;

  private:
    QPointer<QWidget> owner_;
    // Where the next file dialog opens: the folder of the file or folder chosen last.
    QString lastFolder_;
};

} // namespace vorthal
