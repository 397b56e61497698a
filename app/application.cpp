#include "app/application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace vorthal {
namespace {

// Qt's own texts (standard buttons, file dialogs) in the window's language.
void InstallQtTranslations(QApplication& application) {
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load("qtbase_zh_CN", folder)) {
        QApplication::installTranslator(translator);
        return;
    }
    std::fprintf(stderr, "Qt's Chinese translations are not in %s: standard buttons stay in English\n",
                 qPrintable(folder));
    delete translator;
}

} // namespace

void SetUpApplication(QApplication& application) {
    QApplication::setApplicationName(kApplicationTitle);
    QFont font = QApplication::font();
    // CJK fonts installed by the set-up; the first one present wins.
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans"});
    font.setPointSize(9);
    application.setFont(font);
    InstallQtTranslations(application);
}

} // namespace vorthal
