/*
 * A Shell for tests that records each call into calls and answers from queues the test fills
 * beforehand. Each queue is read from its front, so answers of one kind are used in the order the
 * calls come. With a queue empty, message boxes answer No or Ok, and dialogs and rnd return empty
 * strings or 0.0. yieldEvents lets a test run code at a given yield through onYield.
 */
#include "tests/support/ScriptedShell.h"

#include "common/Failure.h"

#include <QCoreApplication>

int ScriptedShell::messageBox(const QString &text, int style, const QString &title)
{
    Call call;
    call.kind = QStringLiteral("messageBox");
    call.text = text;
    call.style = style;
    // An empty title is recorded as the application title, as the box would show it.
    call.title = title.isEmpty() ? applicationTitle() : title;
    calls << call;
    // A queued answer is returned whatever the style.
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    // The low three bits of style select the buttons: an unscripted YesNo box answers No, and any
    // other box answers Ok.
    return (style & 7) == YesNo ? No : Ok;
}

QString ScriptedShell::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    Call call;
    call.kind = QStringLiteral("inputBox");
    call.text = prompt;
    call.title = title.isEmpty() ? applicationTitle() : title;
    call.preset = preset;
    calls << call;
    return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
}

QString ScriptedShell::openFileDialog(const OpenFileSettings &settings)
{
    Call call;
    call.kind = QStringLiteral("openFileDialog");
    call.text = settings.title;
    call.fileSettings = settings;
    calls << call;
    QString answer = fileDialogAnswers.isEmpty() ? QString() : fileDialogAnswers.takeFirst();
    // The call is already recorded when the answer is checked. The special answer, or one longer
    // than maxFileNameLength, raises DialogBufferFull instead of returning.
    if (answer == QLatin1String("!20476") || answer.size() > settings.maxFileNameLength)
        Raise(Err::DialogBufferFull);
    return answer;
}

QString ScriptedShell::browseForFolder(const QString &title, const QString &startFolder)
{
    Call call;
    call.kind = QStringLiteral("browseForFolder");
    call.text = title;
    call.preset = startFolder;
    calls << call;
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

QString ScriptedShell::saveFileDialog(const QString &title, const QString &startPath,
                                      const QString &filter)
{
    Call call;
    call.kind = QStringLiteral("saveFileDialog");
    call.text = title;
    call.preset = startPath;
    // Title and filter also go into fileSettings, so a test can inspect save and open dialogs the
    // same way.
    call.fileSettings.title = title;
    call.fileSettings.filter = filter;
    calls << call;
    return saveFileAnswers.isEmpty() ? QString() : saveFileAnswers.takeFirst();
}

void ScriptedShell::openFolder(const QString &path)
{
    Call call;
    call.kind = QStringLiteral("openFolder");
    call.text = path;
    calls << call;
}

void ScriptedShell::openUrl(const QString &url)
{
    Call call;
    call.kind = QStringLiteral("openUrl");
    call.text = url;
    calls << call;
}

void ScriptedShell::openFile(const QString &path)
{
    Call call;
    call.kind = QStringLiteral("openFile");
    call.text = path;
    calls << call;
}

QString ScriptedShell::programFolder()
{
    return programFolderPath;
}

QString ScriptedShell::desktopFolder()
{
    return desktopFolderPath;
}

// Does nothing, so the values rnd returns stay those the test queued.
void ScriptedShell::randomize() {}

double ScriptedShell::rnd()
{
    return randomNumbers.isEmpty() ? 0.0 : randomNumbers.takeFirst();
}

void ScriptedShell::yieldEvents()
{
    // Counted before onYield runs, so the callback sees 1 at the first yield; events are processed
    // after it.
    ++yieldCount;
    if (onYield)
        onYield(yieldCount);
    if (processEventsOnYield)
        QCoreApplication::processEvents();
}

// Only counts and records the call; the program is not stopped.
void ScriptedShell::endProgram()
{
    ++endProgramCount;
    Call call;
    call.kind = QStringLiteral("endProgram");
    calls << call;
}

QList<ScriptedShell::Call> ScriptedShell::messageBoxes() const
{
    return callsOf(QStringLiteral("messageBox"));
}

QStringList ScriptedShell::messageTexts() const
{
    QStringList texts;
    for (const Call &call : messageBoxes())
        texts << call.text;
    return texts;
}

QList<ScriptedShell::Call> ScriptedShell::callsOf(const QString &kind) const
{
    QList<Call> found;
    for (const Call &call : calls) {
        if (call.kind == kind)
            found << call;
    }
    return found;
}
