#pragma once

#include <QApplication>

class Shell;

// The window's application object, with the last guard against a failure that
// escapes a handler with no handler of its own (running out of memory while a
// failure is reported, say): it is shown as a failure box and the program goes
// on, instead of ending without a word.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv);

    // Where an escaped failure is shown; none: it is written to stderr.
    void setShell(Shell *shell) { m_shell = shell; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    Shell *m_shell = nullptr;
};
