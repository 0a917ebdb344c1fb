#pragma once

#include <QString>

// A key of the section "Quorvane" and what a reader gets when it is missing.
struct SettingKey {
    QString name;
    QString fallback;
};

// Every key the program keeps, with its default. The output folder's default, the
// desktop folder with "/" after it, is worked out by its reader, as finding the
// desktop can fail.
namespace Setting {
// the output-folder field's text
inline const SettingKey Text1{QStringLiteral("Text1"), {}};
// the output-folder browser's last choice
inline const SettingKey LastFolderDot{QStringLiteral("LastFolderDot"), {}};
// the last folder whose images were all added
inline const SettingKey LastFolder{QStringLiteral("LastFolder"), {}};
// the last extension typed for that, without a dot
inline const SettingKey Extension{QStringLiteral("Extension"), QStringLiteral("jpg")};
// the sample files' list, scrambled
inline const SettingKey Snapshot{QStringLiteral("Snapshot"), {}};
} // namespace Setting
