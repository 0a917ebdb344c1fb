#include "app/Form1.h"
#include "app/GuardedApplication.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/QtShell.h"

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    QtShell shell;
    app.setShell(&shell);
    SettingsStore settings;
    Form1 window(shell, settings);
    shell.setOwner(&window);
    window.Form_Load();
    window.showCentred();
    return app.exec();
}
