#include "app/Form1.h"
#include "platform/QtShell.h"
#include "platform/SettingsStore.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtShell shell;
    SettingsStore settings;
    Form1 window(shell, settings);
    window.Form_Load();
    window.showCentred();
    return app.exec();
}
