/*
 * Builds the main window's test world under one temporary folder: the constructor makes the
 * program, desktop and settings folders and points the scripted shell at them, create() makes a
 * fresh store and window, and load, show, activate and loadAndShow each build on create().
 */
#include "tests/support/WindowFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

QString inside(const QTemporaryDir &root, const QString &relative)
{
    // An empty relative path stands for the temporary folder itself.
    return relative.isEmpty() ? root.path() : root.filePath(relative);
}

} // namespace

WindowFixture::WindowFixture(const WindowLayout &layout)
    : program(inside(root, layout.program)), desktop(inside(root, layout.desktop)),
      ini(inside(root, layout.settings))
{
    if (!root.isValid())
        qFatal("no temporary folder for the window");
    QDir().mkpath(program);
    QDir().mkpath(desktop);
    QDir().mkpath(QFileInfo(ini).path());
    shell.programFolderPath = program;
    shell.desktopFolderPath = desktop;
}

Form1 &WindowFixture::create()
{
    // The old window goes before its store is replaced, since it was built over that store.
    form.reset();
    settings = std::make_unique<SettingsStore>(ini);
    form = std::make_unique<Form1>(shell, *settings);
    return *form;
}

Form1 &WindowFixture::load()
{
    create().Form_Load();
    return *form;
}

bool WindowFixture::show()
{
    form->show();
    // QTest waits for the window system to report the window exposed and returns false if that
    // times out.
    return QTest::qWaitForWindowExposed(form.get());
}

bool WindowFixture::activate()
{
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
}

Form1 &WindowFixture::loadAndShow()
{
    load();
    if (!show())
        qFatal("window not exposed");
    return *form;
}

void WindowFixture::close()
{
    form.reset();
    settings.reset();
}
