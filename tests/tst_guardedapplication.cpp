// A failure that escapes every handler of the window reaches the application's
// last guard: it is shown, and the program goes on instead of ending.
#include "app/GuardedApplication.h"
#include "common/Failure.h"
#include "tests/support/ScriptedShell.h"

#include <QTest>
#include <QTimer>

#include <new>

namespace {

// A widget-less object whose events fail the way a handler without a handler of
// its own would.
class Failing : public QObject {
public:
    std::function<void()> fail;
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            ++handled;
            fail();
        }
        return QObject::event(event);
    }
};

} // namespace

class TestGuardedApplication : public QObject {
    Q_OBJECT
private slots:
    void escapedFailureIsShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("out of memory") << 0 << "Out of memory";
        QTest::newRow("a failure") << 1 << "Invalid picture";
        QTest::newRow("anything else") << 2 << "Internal error";
    }
    void escapedFailureIsShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        auto *app = static_cast<GuardedApplication *>(QCoreApplication::instance());
        ScriptedShell shell;
        app->setShell(&shell);
        Failing target;
        target.fail = [kind] {
            if (kind == 0)
                throw std::bad_alloc();
            if (kind == 1)
                Raise(Err::InvalidPicture);
            throw 42;
        };
        // Through the event queue, as a click reaches a handler, twice: the program
        // is still there for the second one.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTRY_COMPARE(target.handled, 2);
        app->setShell(nullptr);
        QCOMPARE(shell.messageTexts(), (QStringList{text, text}));
        QCOMPARE(shell.messageBoxes().first().style, 48);
        QCOMPARE(shell.messageBoxes().first().title, QStringLiteral("Application Error"));
    }
};

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    TestGuardedApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guardedapplication.moc"
