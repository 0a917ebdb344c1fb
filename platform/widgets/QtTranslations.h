#pragma once

#include <QLocale>

class QTranslator;

// Qt's own texts (the buttons of its boxes, the file dialog) in the locale's
// language, from the qtbase catalogue Qt's translations install. The program's own
// texts are not translated. False when there is no catalogue for the locale.
bool LoadQtTranslations(QTranslator &translator, const QLocale &locale = QLocale());
