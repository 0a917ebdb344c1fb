/*
 * Keeps named text values in an INI file under one fixed section. The file is either the user's
 * own per-application file or the one at a given path.
 */
#include "platform/SettingsStore.h"

#include <QSettings>

namespace {
const QString Section = QStringLiteral("Quorvane");
}

// An empty path selects the per-user INI location. Any other path is used as the file itself.
SettingsStore::SettingsStore(const QString &iniPath)
    : m_settings(iniPath.isEmpty()
                     ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                   QStringLiteral("Tarnwick"),
                                                   QStringLiteral("Quorvane"))
                     : std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::GetSetting(const QString &key, const QString &def) const
{
    return m_settings->value(Section + u'/' + key, def).toString();
}

void SettingsStore::SaveSetting(const QString &key, const QString &value)
{
    m_settings->setValue(Section + u'/' + key, value);
    // Each write is synced, so the value is on disk before the call returns.
    m_settings->sync();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}
