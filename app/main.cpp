#include "app/Form1.h"
#include "common/Product.h"
#include "platform/system/SettingsStore.h"
#include "platform/system/TerminationSignals.h"
#include "platform/widgets/QtShell.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    DeferTerminationSignals();
    QApplication app(argc, argv);
    // Lets the desktop match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QLatin1String(Product::AppId));
    QtShell shell;
    SettingsStore settings;
    Form1 window(shell, settings);
    shell.setOwner(&window);
    window.Form_Load();
    window.showCentred();
    return app.exec();
}
