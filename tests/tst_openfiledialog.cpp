// The open-file dialog on a real desktop: the window's own filter entry first and
// chosen, a second entry with every picture type the loader reads.
#include "imagelist/AddImages.h"
#include "platform/widgets/QtShell.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestOpenFileDialog : public QObject {
    Q_OBJECT
    // Qt's dialog keeps its history in the user's configuration: a temporary home.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toLocal8Bit());
        QCOMPARE(QDir::homePath(), m_home.path());
    }

    void offersEveryReadableTypeSecond_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("heic") << "phone.HEIC";
        QTest::newRow("webp") << "page.webp";
        QTest::newRow("tiff") << "scan.tif";
        QTest::newRow("jpeg xl") << "new.jxl";
        QTest::newRow("avif") << "web.avif";
    }
    void offersEveryReadableTypeSecond()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        TestSupport::writeFile(path, "not read here");

        QStringList filters;
        QString chosenAtFirst;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            filters = dialog->nameFilters();
            chosenAtFirst = dialog->selectedNameFilter();
            dialog->setDirectory(dir.path());
            if (filters.size() > 1)
                dialog->selectNameFilter(filters.at(1));
            dialog->selectFile(file);
            static_cast<QDialog *>(dialog)->accept();
        });
        OpenFileSettings settings;
        settings.title = AddImages::DialogTitle();
        settings.filter = AddImages::DialogFilter();
        QtShell shell;
        const QString result = shell.openFileDialog(settings);

        QCOMPARE(filters.size(), 2);
        QCOMPARE(filters.first(), QtNameFilters(AddImages::DialogFilter()).first());
        QCOMPARE(chosenAtFirst, filters.first());
        QVERIFY2(filters.at(1).startsWith(QStringLiteral("All readable pictures (")),
                 qPrintable(filters.at(1)));
        const QString pattern = QStringLiteral("*.") + QFileInfo(file).suffix();
        QVERIFY2(filters.at(1).contains(pattern), qPrintable(filters.at(1)));
        QCOMPARE(result, path);
    }
};

QTEST_MAIN(TestOpenFileDialog)
#include "tst_openfiledialog.moc"
