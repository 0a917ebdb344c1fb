#pragma once

#include <QString>

#include <memory>

class QSettings;

// The per-user store of named text values: application "Tarnwick", section
// "Quorvane". Every write reaches the disk at once.
class SettingsStore {
public:
    // The user's own store, or an INI file at iniPath (tests use a temporary one).
    explicit SettingsStore(const QString &iniPath = {});
    ~SettingsStore();

    // The stored text, or def when the key does not exist.
    QString GetSetting(const QString &key, const QString &def = {}) const;
    // Creates the key or overwrites its value.
    void SaveSetting(const QString &key, const QString &value);

    QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
