#include "app/Form1.h"
#include "platform/QtShell.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtShell shell;
    SettingsStore settings;
    Form1 window(shell, settings);
    window.Form_Load();
    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
