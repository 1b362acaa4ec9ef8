/*
 * Loads Qt's qtbase_zh_CN catalogue from Qt's translations folder and installs it, owned by the
 * application; if loading fails, the translator is deleted and nothing changes.
 */
#include "base/chinese_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace base {

void installChineseTranslations(QCoreApplication& application)
{
    auto* qtTexts = new QTranslator(&application);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

}  // namespace base
