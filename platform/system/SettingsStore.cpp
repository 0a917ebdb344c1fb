#include "platform/system/SettingsStore.h"

#include "platform/system/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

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
    // Comment lines are a common hand edit; Qt reads every key around a "#" line
    // all the same, but flags it. They are no damage.
    QByteArray judged;
    judged.reserve(bytes.size());
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith('#') && !trimmed.startsWith(';'))
            judged += line;
        judged += '\n';
    }
    bytes = judged;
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
    // A file its owner may not write is read, never rewritten: root could write it,
    // but only by giving it another mode.
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        m_mode = info.st_mode & 07777;
        if (!(info.st_mode & S_IWUSR) || ::access(QFile::encodeName(m_path).constData(), W_OK) != 0)
            keepInMemory();
    }
}

void SettingsStore::keepInMemory()
{
    if (m_inMemory)
        return;
    m_inMemory = true;
    qWarning("Settings file %s cannot be written as it is; this run keeps its changes in memory.",
             qUtf8Printable(m_path));
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::GetSetting(const QString &key, const QString &def) const
{
    return GetGroupSetting(Section, key, def);
}

void SettingsStore::SaveSetting(const QString &key, const QString &value)
{
    SaveGroupSetting(Section, key, value);
}

QString SettingsStore::GetGroupSetting(const QString &group, const QString &key,
                                       const QString &def) const
{
    const auto kept = m_memory.constFind(group + u'/' + key);
    if (kept != m_memory.constEnd())
        return *kept;
    if (!m_settings)
        return def;
    // Values are read when needed; another running copy may have written since.
    m_settings->sync();
    const QVariant value = m_settings->value(group + u'/' + key);
    if (!value.isValid())
        return def;
    // A hand-edited value with an unquoted comma reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void SettingsStore::SaveGroupSetting(const QString &group, const QString &key, const QString &value)
{
    if (!m_settings || m_inMemory) {
        m_memory.insert(group + u'/' + key, value);
        return;
    }
    // Qt writes through a lock file and a temporary one; a signal waits for both to go.
    const TerminationDeferred deferred;
    m_settings->setValue(group + u'/' + key, value);
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError) {
        // Not written: the value lives on for this run, and the file as it was.
        m_memory.insert(group + u'/' + key, value);
        keepInMemory();
        return;
    }
    // Qt's fresh file takes the default mode; the store keeps the one it had.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat info {};
    if (m_mode != 0 && ::stat(name.constData(), &info) == 0 && (info.st_mode & 07777) != m_mode)
        ::chmod(name.constData(), m_mode);
    if (m_mode == 0 && ::stat(name.constData(), &info) == 0)
        m_mode = info.st_mode & 07777;
}

QString SettingsStore::fileName() const
{
    return m_path;
}
