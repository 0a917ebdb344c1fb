/*
 * Checks how a Failure is worded for the user, and how ReportAndGoOn runs numbered steps,
 * reporting a step that fails and going on with the next. Reports are read back from the message
 * boxes that ScriptedShell records.
 */
#include "common/Failure.h"
#include "tests/support/ScriptedShell.h"

#include <QTest>

class TestFailure : public QObject {
    Q_OBJECT
private slots:
    void reportText()
    {
        // The text is the description, then CR LF, then the location with " at line N", then two
        // CRs before the closing request.
        const Failure failure(Err::InvalidPicture, StandardDescription(Err::InvalidPicture));
        QCOMPARE(FailureReportText(
                     failure,
                     FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")),
                     76),
                 QStringLiteral("Invalid picture\r\nin Ferrowind2021/08/31.Form1.PushButton2_Click "
                                "at line 76\r\rPlease email screenshot of this message to "
                                "support@quorvane.org"));
    }

    void folderCollectorLocation()
    {
        // The folder collector's location has its own prefix and ends in a space.
        QCOMPARE(AddFolderLocation(QStringLiteral("GetSubDirectories2016")),
                 QStringLiteral("in PenwickTitle2021/08/31.AddFolder.GetSubDirectories2016 "));
    }

    void reportAndGoOnResumesWithNextStatement()
    {
        ScriptedShell shell;
        ReportAndGoOn step(shell, FormLocation(QStringLiteral("Form1"), QStringLiteral("Test")));
        QStringList ran;
        // A step returns true only when its body ran to the end.
        QVERIFY(step(10, [&] { ran << "a"; }));
        QVERIFY(!step(20, [&] {
            ran << "b";
            // Raise leaves the body at once, so "never" is not recorded, and the step returns
            // false instead of throwing.
            Raise(Err::FileNotFound);
            ran << "never";
        }));
        // std::bad_alloc is caught as well, and it is reported as "Out of memory".
        QVERIFY(!step(30, [&] { throw std::bad_alloc(); }));
        QVERIFY(step(40, [&] { ran << "d"; }));
        QCOMPARE(ran, (QStringList{"a", "b", "d"}));
        // Each failed step gives exactly one message box.
        QCOMPARE(step.reportCount(), 2);

        const auto boxes = shell.messageBoxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("Application Error"));
        QCOMPARE(boxes[0].style, 48);
        QVERIFY(boxes[0].text.startsWith(
            QStringLiteral("File not found\r\nin Ferrowind2021/08/31.Form1.Test at line 20\r\r")));
        QVERIFY(boxes[1].text.startsWith(QStringLiteral("Out of memory\r\n")));
        QVERIFY(boxes[1].text.contains(QStringLiteral("at line 30\r\r")));
    }
};

QTEST_GUILESS_MAIN(TestFailure)
#include "tst_failure.moc"
