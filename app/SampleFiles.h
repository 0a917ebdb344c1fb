#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class ItemList;
class SettingsStore;
class Shell;

// The example images installed in the program folder's "Samples", remembered once
// as a scrambled list under the setting "Snapshot".
namespace SampleFiles {

inline const QString ScrambleKey = QStringLiteral("marigold");

// The scrambling pair on single-byte codes: each code moves by the next key code,
// the key reused cyclically from its first code on every call, and the result stays
// within 1 to 255. Yields once a code. Raises "Overflow" for more than 32767 codes
// before anything is done, "Invalid procedure call or argument" for an empty key.
QByteArray ScrambleCodes(Shell &shell, const QByteArray &text, const QByteArray &key);
QByteArray UnscrambleCodes(Shell &shell, const QByteArray &text, const QByteArray &key);

// Scrambles the UTF-8 bytes of text; the result holds one character a byte (codes 1
// to 255, as Latin-1), so the settings store keeps it as text.
QString ScrambleText(Shell &shell, const QString &text, const QString &key);
// The inverse of ScrambleText.
QString UnscrambleText(Shell &shell, const QString &text, const QString &key);

// The paths of a plain sample list. A "|" in a name or in the program folder's path
// stays in its path: only a "|" that begins the sample folder's path again separates.
// A text that is not one folder's list is split at every "|".
QStringList SplitSampleList(const QString &plain);

// The program folder's "Samples", as the program sees it now.
QString SampleFolder(Shell &shell);

// Lists the sample folder and stores the scrambled list under "Snapshot".
void BuildSampleList(Shell &shell, SettingsStore &settings);
// Appends every stored sample that still exists and is not listed yet, then offers
// to open the sample folder.
void LoadSampleFiles(Shell &shell, SettingsStore &settings, ItemList &list);

} // namespace SampleFiles
