// Writes the settings store over and over until it is killed; the kill test
// checks that the file it leaves is always whole.
#include "platform/system/SettingsStore.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    for (int i = 0;; ++i) {
        const QString value = QString(2000, QChar(u'a' + i % 26)) + QString::number(i);
        store.SaveSetting(QStringLiteral("Text1"), value);
        store.SaveSetting(QStringLiteral("Extension"), QStringLiteral("jpg%1").arg(i));
    }
}
