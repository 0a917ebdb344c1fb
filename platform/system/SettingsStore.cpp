#include "platform/system/SettingsStore.h"

#include "platform/system/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

namespace {

const QString Section = QStringLiteral("Quorvane");

QString userStorePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tarnwick"),
                     QStringLiteral("Quorvane"))
        .fileName();
}

// Moves a damaged store out of the way; keeps every earlier damaged copy.
QString moveAside(const QString &path)
{
    QString aside = path + QStringLiteral(".damaged");
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".damaged.") + QString::number(n);
    if (QFile::rename(path, aside))
        return aside;
    return {};
}

} // namespace

bool SettingsStore::IsReadableStore(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    // Neither Qt nor a text editor writes a raw NUL: such a file is not settings text.
    if (file.error() != QFileDevice::NoError || bytes.contains('\0'))
        return false;
    // Qt's own reader decides, given the bytes through a private copy: it skips a
    // file whose size reads as 0 (kernel files) without looking, and it flags a
    // leading UTF-8 byte-order mark that it reads correctly all the same.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QTemporaryFile copy;
    const bool copied = copy.open() && copy.write(bytes) == bytes.size() && copy.flush();
    QSettings probe(copied ? copy.fileName() : path, QSettings::IniFormat);
    probe.allKeys();
    return probe.status() == QSettings::NoError;
}

SettingsStore::SettingsStore(const QString &iniPath)
{
    m_path = iniPath.isEmpty() ? userStorePath() : iniPath;
    if (!IsReadableStore(m_path)) {
        m_damagedCopy = moveAside(m_path);
        if (m_damagedCopy.isEmpty()) {
            qWarning("Settings file %s is damaged and cannot be moved aside; it is left as it is "
                     "and this run saves nothing.",
                     qUtf8Printable(m_path));
            return;
        }
        qWarning("Settings file %s was damaged; it was moved to %s and the settings start afresh.",
                 qUtf8Printable(m_path), qUtf8Printable(m_damagedCopy));
    }
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::GetSetting(const QString &key, const QString &def) const
{
    if (!m_settings)
        return m_memory.value(key, def);
    // Values are read when needed; another running copy may have written since.
    m_settings->sync();
    const QVariant value = m_settings->value(Section + u'/' + key);
    if (!value.isValid())
        return def;
    // A hand-edited value with an unquoted comma reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void SettingsStore::SaveSetting(const QString &key, const QString &value)
{
    if (!m_settings) {
        m_memory.insert(key, value);
        return;
    }
    // Qt writes through a lock file and a temporary one; a signal waits for both to go.
    const TerminationDeferred deferred;
    m_settings->setValue(Section + u'/' + key, value);
    m_settings->sync();
}

QString SettingsStore::fileName() const
{
    return m_path;
}
