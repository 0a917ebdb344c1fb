/*
 * Looks for the locale's qtbase catalogue in Qt's installed translations folder, with '_' joining
 * the name parts.
 */
#include "platform/widgets/QtTranslations.h"

#include <QLibraryInfo>
#include <QTranslator>

bool LoadQtTranslations(QTranslator &translator, const QLocale &locale)
{
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
