#pragma once

#include <QString>

// The user's desktop folder; the home folder where there is none (a machine without
// a desktop session, or without ~/Desktop), so the default output folder exists.
QString DesktopOrHomeFolder();
