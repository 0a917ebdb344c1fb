#include "app/Form1.h"
#include "app/GuardedApplication.h"
#include "common/Product.h"
#include "platform/system/SettingsStore.h"
#include "platform/system/TerminationSignals.h"
#include "platform/widgets/QtShell.h"
#include "platform/widgets/QtTranslations.h"

#include <QTranslator>

int main(int argc, char *argv[])
{
    DeferTerminationSignals();
    GuardedApplication app(argc, argv);
    // Lets the desktop match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QLatin1String(Product::AppId));
    // Qt's own texts follow the user's language; the program's own stay as they are.
    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts))
        QCoreApplication::installTranslator(&qtTexts);
    QtShell shell;
    app.setShell(&shell);
    SettingsStore settings;
    Form1 window(shell, settings);
    shell.setOwner(&window);
    window.Form_Load();
    window.showCentred();
    window.restoreInspector();
    return app.exec();
}
