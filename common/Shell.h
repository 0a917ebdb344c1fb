#pragma once

#include <QString>

// What the open-file dialog is told before it is shown.
struct OpenFileSettings {
    QString fileName;
    int flags = 0;
    QString title;
    QString filter; // "Text|patterns|" pairs, as the window sets it
    int maxFileNameLength = 30000;
};

// Everything modal or outside the process goes through here: message and input
// boxes, dialogs, the shell, the program and desktop folders, the random source and
// yielding to the event queue. The window uses the Qt implementation, the console
// companion prints, and tests script the answers and read back what was shown.
class Shell {
public:
    // Message box style bits and answers, in the runtime's values.
    enum Style { OkOnly = 0, YesNo = 4, Exclamation = 48 };
    enum Answer { Ok = 1, Yes = 6, No = 7 };

    virtual ~Shell();

    // A modal box; an empty title shows the application title. Returns the pressed button.
    virtual int messageBox(const QString &text, int style = OkOnly, const QString &title = {}) = 0;
    // The typed text, or the empty text on cancel.
    virtual QString inputBox(const QString &prompt, const QString &title,
                             const QString &preset) = 0;
    // The dialog's single result text: one path, or folder + NUL + name + NUL + name ...
    // Raises code 20476 when that text would exceed the dialog's limit.
    virtual QString openFileDialog(const OpenFileSettings &settings) = 0;
    // The chosen folder, "/" for the root, other folders without a trailing "/"; empty on cancel.
    virtual QString browseForFolder(const QString &title, const QString &startFolder) = 0;
    // A file to write, chosen in a save dialog opened at startPath (a folder, or a path
    // whose name is proposed); filter as the open-file dialog's, its first entry chosen,
    // whose first pattern's extension ends a name typed without one. A file that exists
    // is replaced only when the user agrees. The path, or the empty text on cancel.
    virtual QString saveFileDialog(const QString &title, const QString &startPath,
                                   const QString &filter) = 0;
    // Shows a folder in the desktop's file browser; does not wait and returns
    // nothing. A desktop without a file browser may be told of in a box of its own.
    virtual void openFolder(const QString &path) = 0;
    // Opens a web address in the desktop's browser; does not wait and reports nothing.
    virtual void openUrl(const QString &url) = 0;
    // Opens a file in the desktop's program for its kind (an image viewer for a
    // picture); does not wait and returns nothing (as openFolder). By default as a
    // file address.
    virtual void openFile(const QString &path);

    // The folder that holds the program file, without a trailing "/" (except "/").
    virtual QString programFolder() = 0;
    // The user's desktop folder (the home folder where there is none), or the empty
    // text when it cannot be resolved.
    virtual QString desktopFolder() = 0;

    // Seeds the random source from the clock.
    virtual void randomize() = 0;
    // The next number of the random source, in [0, 1).
    virtual double rnd() = 0;

    // Lets pending window events run, then returns.
    virtual void yieldEvents() = 0;
    // Ends the program at once.
    virtual void endProgram() = 0;

    // Titles every message box that names none of its own.
    QString applicationTitle() const { return m_title; }
    void setApplicationTitle(const QString &title) { m_title = title; }

private:
    QString m_title;
};

// A lone carriage return breaks a line on screen; the text itself keeps it.
QString DisplayText(const QString &text);
