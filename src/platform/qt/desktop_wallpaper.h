// Telling the running desktop about a new wallpaper. GNOME and the desktops built on
// its settings take it through `gsettings` (org.gnome.desktop.background), run as a
// program with arguments, never through a shell.
#pragma once

#include <QString>

namespace velmora {

// XDG_CURRENT_DESKTOP names a desktop that reads org.gnome.desktop.background, and
// gsettings knows that schema.
bool GnomeCompatibleDesktop();

// Sets picture-options (when `pictureOption` is not null), picture-uri and, where the
// schema has it, picture-uri-dark. False with *problem (the failing command and what it
// said) when a step fails.
bool TellGnomeDesktop(const QString& path, const char* pictureOption, QString* problem);

}  // namespace velmora
