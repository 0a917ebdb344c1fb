#pragma once

#include "platform/system/SettingKeys.h"

#include <QHash>
#include <QString>

#include <memory>

class QSettings;

// The per-user store of named text values: application "Tarnwick", section
// "Quorvane", kept in an INI file. Every write reaches the disk at once.
//
// A store that Qt cannot read as settings (or binary, or not a file at all) is moved
// aside to "<file>.damaged" (then ".damaged.1", ...) before anything is written,
// and the store starts empty, so every reader gets its default. When it cannot be
// moved, it is left untouched and this run keeps its values in memory only.
// Comment lines ("#", ";") are no damage, but Qt drops them when it writes the file.
// A file its owner may not write, or that cannot be written, is read and never
// rewritten: the changes of this run stay in memory. A written file keeps its mode.
class SettingsStore {
public:
    // The user's own store, or an INI file at iniPath (tests use a temporary one).
    explicit SettingsStore(const QString &iniPath = {});
    ~SettingsStore();

    // The stored text, or def when the key does not exist.
    QString GetSetting(const QString &key, const QString &def = {}) const;
    // Creates the key or overwrites its value.
    void SaveSetting(const QString &key, const QString &value);
    // The same by the program's own keys, with their own defaults.
    QString GetSetting(const SettingKey &key) const { return GetSetting(key.name, key.fallback); }
    void SaveSetting(const SettingKey &key, const QString &value) { SaveSetting(key.name, value); }

    // The same in a section of its own, for what the program keeps beside the
    // section "Quorvane" (the inspector window's place, for one).
    QString GetGroupSetting(const QString &group, const QString &key,
                            const QString &def = {}) const;
    void SaveGroupSetting(const QString &group, const QString &key, const QString &value);

    QString fileName() const;
    // Where a damaged store file was moved at start, or the empty text.
    QString damagedCopy() const { return m_damagedCopy; }

    // True when Qt reads the file at path as settings (a missing file counts as read).
    static bool IsReadableStore(const QString &path);

private:
    void keepInMemory();

    std::unique_ptr<QSettings> m_settings; // none while values live in memory only
    QHash<QString, QString> m_memory;      // changes not written, read before the file
    bool m_inMemory = false;
    unsigned m_mode = 0; // the file's permissions, once it exists
    QString m_path;
    QString m_damagedCopy;
};
