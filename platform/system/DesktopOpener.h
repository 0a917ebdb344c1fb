#pragma once

#include <QString>

#include <functional>

// Opens a file or a folder with the desktop's own program through xdg-open, without
// waiting. When the desktop has no program for it (xdg-open missing, no tool, or
// the action failed) the caller is told why in a sentence the user can act on; a
// path that does not exist is left unreported, as the callers' own rules want.
namespace DesktopOpener {

enum class Target { File, Folder };

// failed runs on the calling thread's event loop, at most once.
void Open(const QString &path, Target target, std::function<void(const QString &message)> failed);

// The program asked to open things; tests put a script of their own here.
void SetProgramForTesting(const QString &program);

// The message for xdg-open's exit status (-1: it could not be started); empty when
// nothing is to be reported.
QString FailureMessage(const QString &path, Target target, int status);

} // namespace DesktopOpener
