#pragma once

#include <QString>

class ItemList;
class SettingsStore;
class Shell;

// The example images installed in the program folder's "Samples", remembered once
// as a scrambled list under the setting "Snapshot".
namespace SampleFiles {

inline const QString ScrambleKey = QStringLiteral("marigold");

// Scrambles the UTF-8 bytes of text with key; the result holds one character of
// codes 1 to 255 a byte. Yields once a byte. Raises "Overflow" past 32767 bytes.
QString ScrambleText(Shell &shell, const QString &text, const QString &key);
// The inverse of ScrambleText.
QString UnscrambleText(Shell &shell, const QString &text, const QString &key);

// Lists the sample folder and stores the scrambled list under "Snapshot".
void BuildSampleList(Shell &shell, SettingsStore &settings);
// Appends every stored sample that still exists and is not listed yet, then offers
// to open the sample folder.
void LoadSampleFiles(Shell &shell, SettingsStore &settings, ItemList &list);

} // namespace SampleFiles
