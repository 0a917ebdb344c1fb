/*
 * Opens files as file addresses and turns carriage returns into line breaks for display.
 */
#include "common/Shell.h"

#include <QUrl>

Shell::~Shell() = default;

void Shell::openFile(const QString &path)
{
    openUrl(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

QString DisplayText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Once CRLF pairs are gone, each lone CR becomes a break, so "\r\r" shows two.
    shown.replace(u'\r', u'\n');
    return shown;
}
