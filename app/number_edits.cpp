/*
 * Reads whole numbers from line edits: ReadInt64Edit and ReadInt32Edit pass the trimmed text to
 * their parser through one template. On failure that template shows the conversion error, titled
 * with the application title and the field's accessible name, and moves focus to the field.
 * NameField sets that accessible name; a field never named gets a title ending in an empty name.
 */
#include "app/number_edits.h"

#include "app/application.h"
#include "scan/fragment_line.h"

namespace vorthal {
namespace {

template <typename Number>
std::optional<Number> ReadEdit(QLineEdit& edit, Dialogs& dialogs,
                               std::optional<Number> (*parse)(std::string_view)) {
    const std::string text = edit.text().trimmed().toStdString();
    const std::optional<Number> number = parse(text);
    if (!number) {
        // The message quotes the text as typed, blanks included, while the parser was given the
        // trimmed copy.
        dialogs.ShowMessage(QString("%1 - %2").arg(kApplicationTitle, edit.accessibleName()),
                            ConversionErrorText(edit.text()), MessageIcon::Error);
        edit.setFocus();
    }
    return number;
}

} // namespace

QString ConversionErrorText(const QString& text) {
    return QString("'%1' is not a valid integer value").arg(text);
}

void NameField(QLineEdit* edit, const QString& name) {
    edit->setAccessibleName(name);
}

std::optional<std::int64_t> ReadInt64Edit(QLineEdit& edit, Dialogs& dialogs) {
    return ReadEdit<std::int64_t>(edit, dialogs, &ParseInt64Text);
}

std::optional<std::int32_t> ReadInt32Edit(QLineEdit& edit, Dialogs& dialogs) {
    return ReadEdit<std::int32_t>(edit, dialogs, &ParseInt32Text);
}

} // namespace vorthal
