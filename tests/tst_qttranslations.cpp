/*
 * Checks that LoadQtTranslations installs Qt's own catalogue for a locale: with German loaded,
 * standard message-box buttons read in German, and once it is removed, a new box reads English
 * again. The C locale loads nothing and leaves the translator empty.
 */
#include "platform/widgets/QtTranslations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

// Qt's own texts follow the locale when Qt's translations are installed.
class TestQtTranslations : public QObject {
    Q_OBJECT

private slots:
    void dialogButtonsFollowTheLocale()
    {
        QTranslator german;
        if (!LoadQtTranslations(german, QLocale(QLocale::German, QLocale::Germany)))
            QSKIP("Qt's German catalogue is not installed (qt6-translations-l10n)");
        QVERIFY(QCoreApplication::installTranslator(&german));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        const QString yes = box.button(QMessageBox::Yes)->text();
        const QString no = box.button(QMessageBox::No)->text();
        // The texts are read first and the translator is removed before any compare, so a failing
        // compare cannot leave German installed.
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(yes, QStringLiteral("&Ja"));
        QCOMPARE(no, QStringLiteral("&Nein"));
        // Without it, English again.
        QMessageBox english;
        // A fresh box, built after the removal, shows what Qt gives with no catalogue.
        english.setStandardButtons(QMessageBox::Yes);
        QCOMPARE(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }

    void theCLocaleLoadsNothing()
    {
        QTranslator none;
        // A failed load must also leave the translator without entries.
        QVERIFY(!LoadQtTranslations(none, QLocale::c()));
        QVERIFY(none.isEmpty());
    }
};

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
