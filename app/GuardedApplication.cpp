/*
 * Wraps every event delivery so that a failure escaping its handler is reported and the event
 * counts as unhandled.
 */
#include "app/GuardedApplication.h"

#include "common/Failure.h"

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportEscapedFailure(m_shell);
        return false;
    }
}
