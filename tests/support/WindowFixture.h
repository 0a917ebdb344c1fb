#pragma once

#include "app/Form1.h"
#include "platform/system/SettingsStore.h"
#include "tests/support/ScriptedShell.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Where a window fixture puts the program folder, the desktop and the settings
// file, relative to its temporary folder ("" is the folder itself).
struct WindowLayout {
    QString program = QStringLiteral("program");
    QString desktop = QStringLiteral("Desktop");
    QString settings = QStringLiteral("Quorvane.ini");
};

// The main window over a scripted shell, with its program folder, desktop and
// settings file inside one temporary folder, so that no test touches the user's
// own. The folders are made at once; the settings store and the window only when
// asked, so that a test can put files in place first.
class WindowFixture {
public:
    explicit WindowFixture(const WindowLayout &layout = {});

    QTemporaryDir root;
    QString program;
    QString desktop;
    QString ini;
    ScriptedShell shell;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Form1> form;

    QString file(const QString &name) const { return root.filePath(name); }

    // A new settings store over ini and a new window over it, not loaded yet.
    Form1 &create();
    // create() and the window's Form_Load.
    Form1 &load();
    // Shows the loaded window; false when it is not exposed.
    bool show();
    // Shows the loaded window as the active one, for keys and clicks; false when
    // it does not become active.
    bool activate();
    // load() and show(); a window that cannot be shown ends the test program.
    Form1 &loadAndShow();
    // The window and its store go; the files stay.
    void close();
};
